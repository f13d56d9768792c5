#pragma once

#include <X11/Xlib.h>

#include <string>

/** Counts the X errors of every connection of this process, the plug-in's
    too, where Xlib's default handler would print the first and end the host.
    Errors are reported when a connection next reads from the server, so the
    plug-in's show up as its idle calls read its events.
*/
class XErrorCounter
{
public:
    XErrorCounter() : previous (XSetErrorHandler (count))
    {
        errors = 0;
        described.clear();
    }

    ~XErrorCounter()
    {
        XSetErrorHandler (previous);
    }

    /** Takes the errors back from a handler the framework may have installed meanwhile. */
    void reinstall()
    {
        XSetErrorHandler (count);
    }

    int seen() const
    {
        return errors;
    }

    std::string describe() const
    {
        return described;
    }

private:
    static int count (Display* display, XErrorEvent* event)
    {
        char text[128] = {};
        XGetErrorText (display, event->error_code, text, sizeof (text));
        described += std::string (text) + " (request " + std::to_string (event->request_code) + ", value " +
                     std::to_string (event->resourceid) + ")\n";
        ++errors;
        return 0;
    }

    static inline int errors = 0;
    static inline std::string described;
    XErrorHandler previous;
};
