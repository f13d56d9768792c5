#include "OwnXServer.h"
#include "RealtimeCallCounter.h"
#include "clap/ClapHost.h"

#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "XErrorCounter.h"
#include "XWindowTestHelpers.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr clap_id sheenId = 10, depthId = 2;

/** Starts an X server of this process's own, without a window manager, and
    returns its process and display name (empty where Xvfb is not installed).
    With endWithLastClient it ends when its last client disconnects;
    otherwise it resets then, forgetting every atom made on it, and runs on.
*/
std::pair<pid_t, std::string> startXvfb (bool endWithLastClient)
{
    const char* const xvfb = "/usr/bin/Xvfb";
    int fds[2];
    if (access (xvfb, X_OK) != 0 || pipe (fds) != 0)
        return {};

    const auto displayFd = std::to_string (fds[1]);
    const char* const arguments[] = { xvfb,        "-displayfd", displayFd.c_str(),
                                      "-screen",   "0",          "1024x768x24",
                                      "-nolisten", "tcp",        endWithLastClient ? "-terminate" : nullptr,
                                      nullptr };
    pid_t pid = 0;
    const bool spawned = posix_spawn (&pid, xvfb, nullptr, nullptr, const_cast<char* const*> (arguments), environ) == 0;
    close (fds[1]);

    std::string number;
    pollfd ready { fds[0], POLLIN, 0 };
    char c = 0;
    while (spawned && poll (&ready, 1, 10000) == 1 && read (fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close (fds[0]);
    if (!spawned)
        return {};
    return { pid, number.empty() ? std::string() : ":" + number };
}

/** A top-level window of the host's on the test's display, for the editor to live in. */
class HostWindow
{
public:
    HostWindow()
    {
        // Clicks and key presses go to a server of this process's own: windows of
        // tests running beside these cannot take them.
        if (ownXServer() == nullptr)
            return;
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 600, 400, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~HostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    clap_window_t clapWindow() const
    {
        clap_window_t result {};
        result.api = CLAP_WINDOW_API_X11;
        result.x11 = window;
        return result;
    }

    /** Presses and releases a key, as a user at the keyboard does. */
    void key (KeySym symbol, const std::function<void()>& idle)
    {
        const auto code = XKeysymToKeycode (display, symbol);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        settle (idle);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        settle (idle);
    }

    /** Clicks, or drags by (dragX, dragY) pixels, at a point of the window. */
    void mouse (int x, int y, int dragY, const std::function<void()>& idle, int dragX = 0)
    {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
        settle (idle);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        settle (idle);
        for (int step = 1; step <= 10 && (dragX != 0 || dragY != 0); ++step)
        {
            XTestFakeMotionEvent (display, -1, rootX + dragX * step / 10, rootY + dragY * step / 10, CurrentTime);
            settle (idle);
        }
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        settle (idle);
    }

    /** The size of the window's first child, the editor's. */
    std::pair<int, int> childSize() const
    {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        XQueryTree (display, window, &root, &parent, &children, &count);
        std::pair<int, int> size;
        XWindowAttributes attributes;
        if (count > 0 && XGetWindowAttributes (display, children[0], &attributes))
            size = { attributes.width, attributes.height };
        if (children != nullptr)
            XFree (children);
        return size;
    }

    /** The window's mapped child, the editor's, or 0. */
    Window visibleChild() const
    {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        XQueryTree (display, window, &root, &parent, &children, &count);
        Window visible = 0;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable)
                visible = children[i];
        }
        if (children != nullptr)
            XFree (children);
        return visible;
    }

    Display* display = nullptr;
    Window window = 0;

private:
    void settle (const std::function<void()>& idle)
    {
        XSync (display, False);
        for (int i = 0; i < 5; ++i)
        {
            idle();
            std::this_thread::sleep_for (std::chrono::milliseconds (4));
        }
    }
};

class ClapGui : public testing::Test
{
protected:
    void SetUp() override
    {
        if (window.display == nullptr)
            GTEST_SKIP() << "no X server: install Xvfb or run under xvfb-run";
    }

    /** Runs the host's timers for a while, as its main loop would. */
    void idle (int times = 10)
    {
        for (int i = 0; i < times; ++i)
        {
            host.runTimers();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    /** Gives the editor idle time until done() holds; false if it never does. */
    bool idleUntil (const std::function<bool()>& done)
    {
        return ::idleUntil (done, [this] { host.runTimers(); });
    }

    /** Gives the editor idle time until the host window shows it or not. */
    bool childVisibleBecomes (bool visible)
    {
        return idleUntil ([&] { return (window.visibleChild() != 0) == visible; });
    }

    /** Opens the editor and waits until it shows, painted, so that it can take clicks. */
    void openEditor()
    {
        const auto parent = window.clapWindow();
        ASSERT_TRUE (host.gui().create (&host.plugin(), CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (host.gui().set_parent (&host.plugin(), &parent));
        ASSERT_TRUE (host.gui().show (&host.plugin()));
        ASSERT_TRUE (idleUntil (
            [this]
            {
                const auto editor = window.visibleChild();
                return editor != 0 && showsPainted (window.display, editor);
            }))
            << "the editor never showed";
    }

    std::vector<SentEvent> flushed()
    {
        SentEvents sent;
        EventList none;
        host.params().flush (&host.plugin(), none.input(), sent.output());
        return sent.events;
    }

    HostWindow window;
    ClapHost host;
};

SentEvent begin (clap_id id)
{
    return { CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0.0 };
}
SentEvent end (clap_id id)
{
    return { CLAP_EVENT_PARAM_GESTURE_END, id, 0.0 };
}
SentEvent value (clap_id id, double v)
{
    return { CLAP_EVENT_PARAM_VALUE, id, v };
}
} // namespace

TEST_F (ClapGui, OnlyEmbeddedX11)
{
    const auto& gui = host.gui();
    EXPECT_TRUE (gui.is_api_supported (&host.plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui.is_api_supported (&host.plugin(), CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui.is_api_supported (&host.plugin(), CLAP_WINDOW_API_WAYLAND, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui.get_preferred_api (&host.plugin(), &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    EXPECT_FALSE (gui.create (&host.plugin(), CLAP_WINDOW_API_COCOA, false));
    EXPECT_FALSE (gui.create (&host.plugin(), CLAP_WINDOW_API_X11, true));
    const auto parent = window.clapWindow();
    EXPECT_FALSE (gui.set_parent (&host.plugin(), &parent)) << "before create";
    EXPECT_FALSE (gui.show (&host.plugin())) << "before create";
    EXPECT_EQ (host.timers.size(), 1u) << "the instance's own, from init on";
}

TEST_F (ClapGui, OpensResizesAndClosesManyTimes)
{
    const auto& gui = host.gui();
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        openEditor();
        EXPECT_FALSE (gui.create (&host.plugin(), CLAP_WINDOW_API_X11, false)) << "a second create";
        ASSERT_EQ (host.timers.size(), 1u);
        EXPECT_TRUE (childVisibleBecomes (true));

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui.get_size (&host.plugin(), &width, &height));
        EXPECT_EQ (width, 600u);
        EXPECT_EQ (height, 400u);
        EXPECT_TRUE (gui.can_resize (&host.plugin()));
        clap_gui_resize_hints_t hints {};
        ASSERT_TRUE (gui.get_resize_hints (&host.plugin(), &hints));
        EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);
        EXPECT_EQ (hints.aspect_ratio_width * 2, hints.aspect_ratio_height * 3);

        // Sizes the host asks for, and what the editor takes: within its limits at 3 : 2.
        const std::pair<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>> sizes[] = {
            { { 675, 450 }, { 675, 450 } }, { { 2000, 2000 }, { 750, 500 } },     { { 1, 1 }, { 600, 400 } },
            { { 720, 300 }, { 720, 480 } }, { { 0xffffffffu, 0 }, { 750, 500 } },
        };
        for (const auto& [asked, taken] : sizes)
        {
            width = asked.first;
            height = asked.second;
            ASSERT_TRUE (gui.adjust_size (&host.plugin(), &width, &height));
            EXPECT_EQ (std::make_pair (width, height), taken);
        }
        EXPECT_TRUE (gui.set_size (&host.plugin(), 675, 450));
        idle (2);
        ASSERT_TRUE (gui.get_size (&host.plugin(), &width, &height));
        EXPECT_EQ (std::make_pair (width, height), std::make_pair (675u, 450u));
        EXPECT_FALSE (gui.set_size (&host.plugin(), 700, 700)) << "a size it cannot take";
        EXPECT_TRUE (gui.set_size (&host.plugin(), 600, 400));

        ASSERT_TRUE (gui.hide (&host.plugin()));
        EXPECT_TRUE (childVisibleBecomes (false));
        ASSERT_TRUE (gui.show (&host.plugin()));
        EXPECT_TRUE (childVisibleBecomes (true));

        gui.destroy (&host.plugin());
        EXPECT_EQ (host.timers.size(), 1u) << "the instance's own timer stays";
        EXPECT_TRUE (childVisibleBecomes (false));
        EXPECT_FALSE (gui.get_size (&host.plugin(), &width, &height)) << "after destroy";
    }
}

// Xlib's default error handler ends the host at the first error. A host that
// connects to the X server only after creating the editor, on a server where
// no window manager has made its atoms: whatever the server has forgotten or
// never had by the time the framework connects, no request of the editor's,
// as it opens, resizes, shows, hides and closes, is an error.
TEST (ClapGuiOnAFreshServer, OpensAndClosesWithoutXErrors)
{
    if (ownXServer() == nullptr)
        GTEST_SKIP() << "no X server: install Xvfb or run under xvfb-run";
    const auto [server, name] = startXvfb (false);
    if (name.empty())
        GTEST_SKIP() << "needs Xvfb";
    const std::string shared = std::getenv ("DISPLAY");
    setenv ("DISPLAY", name.c_str(), 1);

    {
        XErrorCounter errors;
        ClapHost host;
        const auto& gui = host.gui();
        ASSERT_TRUE (gui.create (&host.plugin(), CLAP_WINDOW_API_X11, false));

        HostWindow window;
        ASSERT_NE (window.display, nullptr);
        const auto parent = window.clapWindow();
        ASSERT_TRUE (gui.set_parent (&host.plugin(), &parent));
        errors.reinstall();
        ASSERT_TRUE (gui.show (&host.plugin()));
        EXPECT_TRUE (gui.set_size (&host.plugin(), 750, 500));
        for (int i = 0; i < 40 && !(window.visibleChild() != 0); ++i)
        {
            host.runTimers();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        EXPECT_TRUE ((window.visibleChild() != 0));
        ASSERT_TRUE (gui.hide (&host.plugin()));
        ASSERT_TRUE (gui.show (&host.plugin()));
        EXPECT_TRUE (gui.set_size (&host.plugin(), 600, 400));
        ASSERT_TRUE (gui.hide (&host.plugin()));
        gui.destroy (&host.plugin());
        for (int i = 0; i < 20; ++i)
        {
            host.runTimers();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        EXPECT_EQ (errors.seen(), 0) << errors.describe();
    }

    setenv ("DISPLAY", shared.c_str(), 1);
    kill (server, SIGTERM);
    waitpid (server, nullptr, 0);
}

// On a screen scaled by 2 the host says so, and every size exchanged is in
// the screen's pixels: the editor's 600 x 400 to 750 x 500 become 1200 x 800
// to 1500 x 1000, and a click lands on the control drawn under it.
TEST_F (ClapGui, AtTheHostsScaleSizesAreInScreenPixels)
{
    const auto& gui = host.gui();
    EXPECT_FALSE (gui.set_scale (&host.plugin(), 2.0)) << "before create";
    ASSERT_TRUE (gui.create (&host.plugin(), CLAP_WINDOW_API_X11, false));
    for (const double refused : { 0.0, 0.5, 0.99, 4.01, 8.0, -2.0, std::nan (""), HUGE_VAL })
        EXPECT_FALSE (gui.set_scale (&host.plugin(), refused)) << refused;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui.get_size (&host.plugin(), &width, &height));
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (600u, 400u)) << "a refused scale changes nothing";

    ASSERT_TRUE (gui.set_scale (&host.plugin(), 2.0));
    ASSERT_TRUE (gui.get_size (&host.plugin(), &width, &height));
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (1200u, 800u));
    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui.get_resize_hints (&host.plugin(), &hints));
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    EXPECT_EQ (hints.aspect_ratio_width * 2, hints.aspect_ratio_height * 3);

    const std::pair<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>> sizes[] = {
        { { 1350, 900 }, { 1350, 900 } }, { { 1, 1 }, { 1200, 800 } },      { { 5000, 5000 }, { 1500, 1000 } },
        { { 700, 400 }, { 1200, 800 } },  { { 1440, 500 }, { 1440, 960 } }, { { 0xffffffffu, 0 }, { 1500, 1000 } },
    };
    for (const auto& [asked, taken] : sizes)
    {
        width = asked.first;
        height = asked.second;
        ASSERT_TRUE (gui.adjust_size (&host.plugin(), &width, &height));
        EXPECT_EQ (std::make_pair (width, height), taken) << asked.first << " x " << asked.second;
    }

    XResizeWindow (window.display, window.window, 1500, 1000);
    const auto parent = window.clapWindow();
    ASSERT_TRUE (gui.set_parent (&host.plugin(), &parent));
    ASSERT_TRUE (gui.show (&host.plugin()));
    EXPECT_TRUE (childVisibleBecomes (true));
    EXPECT_TRUE (gui.set_size (&host.plugin(), 1500, 1000));
    idle();
    ASSERT_TRUE (gui.get_size (&host.plugin(), &width, &height));
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (1500u, 1000u));
    EXPECT_EQ (window.childSize(), std::make_pair (1500, 1000));
    EXPECT_FALSE (gui.set_size (&host.plugin(), 750, 500)) << "the unscaled largest size is too small";
    EXPECT_TRUE (gui.set_size (&host.plugin(), 1200, 800));
    idle();
    EXPECT_EQ (window.childSize(), std::make_pair (1200, 800));

    // The Sheen switch, at (300, 230) of the editor's own 600 x 400.
    window.mouse (600, 460, 0, [this] { host.runTimers(); });
    EXPECT_EQ (flushed(), (std::vector<SentEvent> { begin (sheenId), value (sheenId, 1.0), end (sheenId) }));
    gui.destroy (&host.plugin());
}

TEST_F (ClapGui, EditsReachTheHostWithGesturesByFlushAndByProcess)
{
    openEditor();
    const auto tick = [this] { host.runTimers(); };
    host.flushValues ({ { depthId, 5.0 } });
    EXPECT_TRUE (flushed().empty()) << "the host's own change";
    EXPECT_EQ (host.flushRequests, 0);

    // The Sheen switch, clicked while the host is not processing: one
    // complete gesture, asked for with a flush request.
    window.mouse (300, 230, 0, tick);
    EXPECT_TRUE (idleUntil ([this] { return host.flushRequests >= 1; }));
    EXPECT_GE (host.dirtyMarks, 1);
    EXPECT_EQ (flushed(), (std::vector<SentEvent> { begin (sheenId), value (sheenId, 1.0), end (sheenId) }));
    EXPECT_EQ (host.value (sheenId), 1.0);
    EXPECT_TRUE (flushed().empty()) << "sent once";

    // The Depth knob dragged while the host processes: the events come out of
    // process(), a gesture around values that end at the knob's value.
    ASSERT_TRUE (host.plugin().activate (&host.plugin(), 48000.0, 1, 256));
    ASSERT_TRUE (host.plugin().start_processing (&host.plugin()));
    std::vector<std::vector<float>> in (2, std::vector<float> (256)), out (2, std::vector<float> (256));
    std::vector<SentEvent> sent;
    const auto processBlock = [&]
    {
        host.runTimers();
        SentEvents events;
        EXPECT_EQ (host.process (in, out, {}, &events), CLAP_PROCESS_CONTINUE);
        sent.insert (sent.end(), events.events.begin(), events.events.end());
    };
    window.mouse (180, 150, -60, processBlock);
    EXPECT_TRUE (::idleUntil ([&] { return !sent.empty() && sent.back() == end (depthId); }, processBlock));

    ASSERT_GE (sent.size(), 3u);
    EXPECT_EQ (sent.front(), begin (depthId));
    EXPECT_EQ (sent.back(), end (depthId));
    for (size_t i = 1; i + 1 < sent.size(); ++i)
        EXPECT_EQ (sent[i].type, CLAP_EVENT_PARAM_VALUE) << i;
    EXPECT_EQ (sent[sent.size() - 2], value (depthId, host.value (depthId)));
    EXPECT_GT (host.value (depthId), 5.0) << "dragged up";

    // Closing the editor with the host's timers stopped leaves nothing behind.
    host.gui().destroy (&host.plugin());
    host.plugin().stop_processing (&host.plugin());
    host.plugin().deactivate (&host.plugin());
    EXPECT_TRUE (flushed().empty());
}

// A preset is a change of the state, not an edit: the host rereads the
// values and marks the project changed once, and records no automation.
TEST_F (ClapGui, APresetChosenInTheMenuReachesTheHostAsAChangeOfState)
{
    openEditor();
    const auto tick = [this] { host.runTimers(); };
    std::map<clap_id, double> before;
    for (clap_id id = 0; id < 11; ++id)
        before[id] = host.value (id);
    const auto rescansBefore = host.valueRescans;
    const auto dirtyMarksBefore = host.dirtyMarks;

    // The preset menu, opened and moved on to the next preset by keyboard.
    window.mouse (390, 25, 0, tick);
    window.key (XK_Down, tick);
    window.key (XK_Return, tick);
    EXPECT_TRUE (idleUntil (
        [&]
        {
            for (clap_id id = 0; id < 11; ++id)
                if (host.value (id) != before[id])
                    return true;
            return false;
        }));
    idle();

    std::set<clap_id> changed;
    for (clap_id id = 0; id < 11; ++id)
        if (host.value (id) != before[id])
            changed.insert (id);
    ASSERT_GT (changed.size(), 1u) << "no preset was loaded";
    EXPECT_TRUE (flushed().empty()) << "no gestures and no value events";
    EXPECT_EQ (host.valueRescans, rescansBefore + 1);
    EXPECT_EQ (host.dirtyMarks, dirtyMarksBefore + 1);
}

TEST_F (ClapGui, ResizedByItsCornerItAsksTheHostForTheSize)
{
    openEditor();
    const auto tick = [this] { host.runTimers(); };
    window.mouse (594, 394, 40, tick, 60);
    EXPECT_TRUE (idleUntil ([this] { return !host.resizeRequests.empty(); }));
    idle();

    ASSERT_FALSE (host.resizeRequests.empty());
    const auto [width, height] = host.resizeRequests.back();
    EXPECT_GT (width, 600u);
    EXPECT_LE (width, 750u);
    EXPECT_EQ (width * 2, height * 3);
    uint32_t shownWidth = 0, shownHeight = 0;
    ASSERT_TRUE (host.gui().get_size (&host.plugin(), &shownWidth, &shownHeight));
    EXPECT_EQ (std::make_pair (shownWidth, shownHeight), std::make_pair (width, height));
}

// With the editor open, the host moving seven parameters every block and the
// user dragging a knob, process() allocates nothing, takes no lock and
// writes nothing: the editor follows on the main thread's timer.
TEST_F (ClapGui, WithTheEditorOpenProcessNeitherLocksNorAllocatesNorWrites)
{
    if (!RealtimeCallCounter::isAvailable())
        GTEST_SKIP() << "calls cannot be counted in this build";

    openEditor();
    constexpr uint32_t blockSize = 64;
    ASSERT_TRUE (host.plugin().activate (&host.plugin(), 48000.0, 1, blockSize));
    ASSERT_TRUE (host.plugin().start_processing (&host.plugin()));

    // Two sets of values for seven parameters, taken in turn, so each block changes all seven.
    EventList events[2];
    for (clap_id id = 0; id < 7; ++id)
    {
        events[0].addValue (id * 8, id, 0.5 + id * 0.25);
        events[1].addValue (id * 8, id, 1.0 + id * 0.5);
    }
    std::vector<std::vector<float>> in (2, std::vector<float> (blockSize, 0.25f)),
        out (2, std::vector<float> (blockSize));
    SentEvents sent (1 << 16);
    host.process (in, out, events[0], &sent);

    std::vector<float*> inputs { in[0].data(), in[1].data() }, outputs { out[0].data(), out[1].data() };
    clap_audio_buffer_t inputBuffer { inputs.data(), nullptr, 2, 0, 0 };
    clap_audio_buffer_t outputBuffer { outputs.data(), nullptr, 2, 0, 0 };
    clap_process_t data {};
    data.frames_count = blockSize;
    data.audio_inputs = &inputBuffer;
    data.audio_outputs = &outputBuffer;
    data.audio_inputs_count = data.audio_outputs_count = 1;
    data.out_events = sent.output();

    std::atomic<bool> finished { false };
    RealtimeCallCounter::Counts counts;
    std::thread audioThread (
        [&]
        {
            const RealtimeCallCounter::Scope scope;
            for (int block = 0; block < 1500; ++block)
            {
                data.in_events = events[block % 2].input();
                host.plugin().process (&host.plugin(), &data);
                std::this_thread::sleep_for (std::chrono::microseconds (1333));
            }
            counts = scope.counts();
            finished = true;
        });

    // The Depth knob dragged up and down while the host plays.
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates (
        window.display, window.window, DefaultRootWindow (window.display), 180, 150, &rootX, &rootY, &child);
    XTestFakeMotionEvent (window.display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent (window.display, 1, True, CurrentTime);
    for (int step = 0; !finished; ++step)
    {
        XTestFakeMotionEvent (window.display, -1, rootX, rootY - 40 + std::abs (step % 80 - 40), CurrentTime);
        XSync (window.display, False);
        idle (2);
    }
    XTestFakeButtonEvent (window.display, 1, False, CurrentTime);
    XSync (window.display, False);
    audioThread.join();
    idle();

    EXPECT_EQ (counts, RealtimeCallCounter::Counts {});
    bool dragReachedTheHost = false;
    for (const auto& event : sent.events)
        dragReachedTheHost = dragReachedTheHost || event.parameterId == 2;
    EXPECT_TRUE (dragReachedTheHost);
    host.plugin().stop_processing (&host.plugin());
    host.plugin().deactivate (&host.plugin());
}
