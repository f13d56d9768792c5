#pragma once

// Xlib's own name for a connection; its header is left out here, as its
// macros clash with the framework's names.
struct _XDisplay;

/** The X server of this test process's own, for tests that open windows or
    drive them with synthetic input: windows and input of tests running
    beside them in other processes never reach it.

    The first call starts Xvfb and points DISPLAY at it, so it must come
    before anything in the process connects to a display (the framework
    connects on first use of its desktop, not when it starts). Returns a
    connection kept open for the rest of the process: the server ends with
    its last client (-terminate), and a server that loses its last client
    between one window and the next resets, forgetting the atoms clients
    looked up before. Where Xvfb is not installed, the connection is to the
    display in DISPLAY; nullptr where there is none.
*/
_XDisplay* ownXServer();

/** A base for test fixtures that open windows or read the display's live
    state (the pointer's buttons, the keyboard focus): listed before the
    fixture's members, it points the process at its own X server before they
    connect to one, which any component does that asks for its look and feel.
*/
struct OnOwnXServer
{
    OnOwnXServer()
    {
        ownXServer();
    }
};
