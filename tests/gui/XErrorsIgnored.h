#pragma once

#include <dlfcn.h>

/** Answers X errors as a plug-in host does. The framework installs a handler
    only in applications of its own, and a bare X server without a window
    manager lacks properties it sets on a new window, which Xlib's default
    handler would end the process for.
*/
inline void ignoreXErrors()
{
    using ErrorHandler = int (*) (void* display, void* event);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    // Stays loaded: the framework opens the same library for the window.
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            setErrorHandler ([] (void*, void*) { return 0; });
}
