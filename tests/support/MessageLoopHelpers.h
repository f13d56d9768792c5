#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own plug-in wrappers drive its event loop this way on Linux.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Delivers the framework's messages on the calling thread for the given
    time, as an application's loop would. (The framework's own call for this
    exists only in builds that allow modal loops, which the plug-in's does not.)
*/
inline void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    do
    {
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::currentTimeMillis() < end);
}
