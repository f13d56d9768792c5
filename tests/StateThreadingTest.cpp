/*
 * Runs audio on a background thread while another thread saves, restores and loads factory
 * presets. It checks that the output stays finite, that every save parses, and that the final
 * state equals the last restore.
 */
#include "BackgroundAudio.h"
#include "StateTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

TEST (StateThreading, StateCallsWhileProcessingKeepOutputFiniteAndEndOnTheLastRestore)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int rounds = 300;

    WendleAudioProcessor processor;
    prepareProcessor (processor, 2, sampleRate, blockSize);

    std::vector<juce::MemoryBlock> states;
    juce::Random random (7);
    // Eight distinct saved states from processors given random values, with a fixed seed so runs
    // repeat.
    for (int i = 0; i < 8; ++i)
    {
        WendleAudioProcessor source;
        setRandomValues (source, random);
        states.push_back (saveState (source));
    }

    BackgroundAudio audio (processor, sampleRate, blockSize);

    int wellFormedSaves = 0;

    std::thread stateThread (
        [&]
        {
            for (int round = 0; round < rounds; ++round)
            {
                // Each round overlaps at least one block.
                const int blocksBefore = audio.blocksProcessed();
                // Waits until at least one more block has been processed.
                while (audio.blocksProcessed() == blocksBefore)
                    std::this_thread::yield();

                const auto xml = juce::parseXML (xmlTextOf (saveState (processor)));
                // A save counts as well formed when it parses, has the expected root tag and holds
                // at least 11 child elements.
                if (xml != nullptr && xml->hasTagName ("Beef") && xml->getNumChildElements() >= 11)
                    ++wellFormedSaves;

                restoreState (processor, states[(size_t) round % states.size()]);
                processor.loadFactoryPreset (round % 12); // 0 and 11 load nothing
            }

            // One last restore after the loop, so the final state can be compared with
            // states.back().
            restoreState (processor, states.back());
        });

    stateThread.join();
    audio.stop();

    EXPECT_TRUE (audio.allOutputFinite());
    EXPECT_GE (audio.blocksProcessed(), rounds);
    EXPECT_EQ (wellFormedSaves, rounds);
    EXPECT_EQ (saveState (processor), states.back());
}
