#include "OwnXServer.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace
{
/** Starts Xvfb on a free display number and returns that number, or an empty string. */
std::string startXvfb()
{
    const char* const xvfb = "/usr/bin/Xvfb";
    int fds[2];
    if (access (xvfb, X_OK) != 0 || pipe (fds) != 0)
        return {};
    const auto displayFd = std::to_string (fds[1]);

    // The server writes the number it took to the descriptor once it accepts
    // clients; choosing the number itself, it never races another server for one.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addclose (&actions, fds[0]);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const char* const arguments[] = { xvfb,        "-displayfd", displayFd.c_str(), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp",        "-terminate",      nullptr };
    pid_t pid = 0;
    const bool spawned =
        posix_spawn (&pid, xvfb, &actions, nullptr, const_cast<char* const*> (arguments), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    close (fds[1]);

    // A loaded machine may take seconds to start it.
    std::string number;
    pollfd ready { fds[0], POLLIN, 0 };
    char c = 0;
    while (spawned && poll (&ready, 1, 30000) == 1 && read (fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close (fds[0]);
    return number;
}
} // namespace

_XDisplay* ownXServer()
{
    static Display* const connection = []
    {
        const auto number = startXvfb();
        if (!number.empty())
            setenv ("DISPLAY", (":" + number).c_str(), 1);
        return XOpenDisplay (nullptr);
    }();
    return connection;
}
