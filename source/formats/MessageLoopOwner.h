#pragma once

/** Who runs the framework's event loop in a plug-in binary whose host lends
    it a thread only while an editor is open (an LV2 host calls the UI's idle
    on its UI thread). While any instance lives and no editor is open, a
    thread of the binary's own dispatches the framework's messages; while an
    editor is open, the host's UI thread does. So messages never pile up, and
    only one thread at a time is the framework's message thread.

    The leases are taken and given back on the host's main or UI thread,
    never on the audio thread.
*/
class MessageLoopOwner
{
public:
    /** Held by each plug-in instance for its life, after the framework is initialised. */
    class InstanceLease
    {
    public:
        InstanceLease();
        ~InstanceLease();
        InstanceLease (const InstanceLease&) = delete;
        InstanceLease& operator= (const InstanceLease&) = delete;
    };

    /** Held by each open editor: the calling thread (the host's UI thread)
        drives the loop meanwhile, and the binary's own thread has stopped
        when the constructor returns.
    */
    class EditorLease
    {
    public:
        EditorLease();
        ~EditorLease();
        EditorLease (const EditorLease&) = delete;
        EditorLease& operator= (const EditorLease&) = delete;
    };

    /** Whether the binary's own thread is running the loop now. */
    static bool ownThreadIsRunning();
};
