#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

/** Gives a user interface idle time until done() holds or the deadline
    passes, and returns done(). The deadline is generous: a loaded machine
    may take seconds to show a window or answer a click.
*/
inline bool idleUntil (const std::function<bool()>& done,
                       const std::function<void()>& idle,
                       std::chrono::milliseconds deadline = std::chrono::seconds (20))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        idle();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

/** Whether a window is viewable and shows what its client painted. Until it
    paints, a window without a background of its own shows its parent's
    plain one: one colour throughout.
*/
inline bool showsPainted (Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes (display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage (
        display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    std::set<unsigned long> colours;
    for (int y = 0; y < attributes.height && colours.size() < 2; y += 4)
        for (int x = 0; x < attributes.width && colours.size() < 2; x += 4)
            colours.insert (XGetPixel (image, x, y));
    XDestroyImage (image);
    return colours.size() > 1;
}
