/*
 * Keeps one process-wide record of how many plug-in instances live and how many editors are open,
 * and runs a private thread that dispatches the framework's messages only while at least one
 * instance lives and no editor is open. Each lease's constructor and destructor changes its count
 * under the record's mutex and then calls update, which starts or destroys the thread to match.
 * The thread is destroyed while the lock is held, and that waits up to five seconds for it to
 * stop. So an EditorLease constructor returns with the private thread already stopped.
 * ownThreadIsRunning reads the same record under the same lock.
 */
#include "formats/MessageLoopOwner.h"

#include "formats/EmbeddedEditor.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>

namespace
{
/** Dispatches the framework's messages until told to stop. */
class OwnMessageThread : public juce::Thread
{
public:
    OwnMessageThread() : juce::Thread ("Wendle messages")
    {
    }

    ~OwnMessageThread() override
    {
        // Asks the loop to exit and waits up to five seconds for it, so no message dispatch
        // outlives this object.
        stopThread (5000);
    }

    void run() override
    {
        while (!threadShouldExit())
        {
            EmbeddedEditor::dispatchPendingMessages();
            // Polls every 10 ms, and checks the exit flag between passes.
            wait (10);
        }
    }
};

struct Owners
{
    std::mutex lock;
    int instances = 0, editors = 0;
    std::unique_ptr<OwnMessageThread> thread;

    /** Starts or stops the own thread as the counts now say. Called with the lock held. */
    void update()
    {
        // For example, two instances and one open editor give false: the editor's thread drives
        // the loop, so the private thread is destroyed.
        const bool wanted = instances > 0 && editors == 0;
        if (wanted && thread == nullptr)
        {
            thread = std::make_unique<OwnMessageThread>();
            thread->startThread();
        }
        else if (!wanted)
        {
            // Resetting an empty pointer does nothing, so repeated calls with no thread wanted are
            // harmless.
            thread.reset();
        }
    }
};

Owners& owners()
{
    // A function-local static is built on first use, and C++ makes that first construction
    // thread-safe.
    static Owners instance;
    return instance;
}
} // namespace

MessageLoopOwner::InstanceLease::InstanceLease()
{
    auto& o = owners();
    const std::lock_guard<std::mutex> held (o.lock);
    ++o.instances;
    o.update();
}

MessageLoopOwner::InstanceLease::~InstanceLease()
{
    auto& o = owners();
    const std::lock_guard<std::mutex> held (o.lock);
    --o.instances;
    o.update();
}

MessageLoopOwner::EditorLease::EditorLease()
{
    auto& o = owners();
    const std::lock_guard<std::mutex> held (o.lock);
    ++o.editors;
    o.update();
}

MessageLoopOwner::EditorLease::~EditorLease()
{
    auto& o = owners();
    const std::lock_guard<std::mutex> held (o.lock);
    --o.editors;
    o.update();
}

bool MessageLoopOwner::ownThreadIsRunning()
{
    auto& o = owners();
    const std::lock_guard<std::mutex> held (o.lock);
    return o.thread != nullptr && o.thread->isThreadRunning();
}
