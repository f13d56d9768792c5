#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    // Parameter state, timers and components need the framework's message thread.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
