#include "formats/MessageLoopOwner.h"
#include "formats/EmbeddedEditor.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
/** Waits, without dispatching anything itself, until count reaches expected; a few seconds at most. */
bool becomes (const std::atomic<int>& count, int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (count.load() != expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    return count.load() == expected;
}
} // namespace

// While an instance lives and no editor is open, the binary's own thread
// delivers the framework's messages, so none pile up; an open editor's thread
// takes the loop over, and the own thread comes back when the editor closes.
TEST (MessageLoopOwner, MessagesAreDeliveredWithAndWithoutAnEditor)
{
    std::atomic<int> delivered { 0 };
    const auto post = [&delivered] (int count)
    {
        for (int i = 0; i < count; ++i)
            juce::MessageManager::callAsync ([&delivered] { ++delivered; });
    };

    {
        const MessageLoopOwner::InstanceLease instance;
        const MessageLoopOwner::InstanceLease another;
        EXPECT_TRUE (MessageLoopOwner::ownThreadIsRunning());
        post (100);
        EXPECT_TRUE (becomes (delivered, 100));

        {
            const MessageLoopOwner::EditorLease editor;
            EXPECT_FALSE (MessageLoopOwner::ownThreadIsRunning());
            post (10);
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            EXPECT_EQ (delivered.load(), 100) << "only the editor's thread dispatches now";
            EmbeddedEditor::dispatchPendingMessages();
            EXPECT_EQ (delivered.load(), 110);
        }

        EXPECT_TRUE (MessageLoopOwner::ownThreadIsRunning());
        post (10);
        EXPECT_TRUE (becomes (delivered, 120));
    }
    EXPECT_FALSE (MessageLoopOwner::ownThreadIsRunning());

    // The tests' own thread is the message thread again for the tests after this one.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}
