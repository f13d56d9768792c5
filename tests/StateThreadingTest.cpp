#include "StateTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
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
    for (int i = 0; i < 8; ++i)
    {
        WendleAudioProcessor source;
        setRandomValues (source, random);
        states.push_back (saveState (source));
    }

    std::atomic<bool> stateWorkDone { false };
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<bool> allFinite { true };

    std::thread audioThread (
        [&]
        {
            const auto signal = testSignal (blockSize, sampleRate);
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            while (!stateWorkDone)
            {
                for (int channel = 0; channel < 2; ++channel)
                    buffer.copyFrom (channel, 0, signal.data(), blockSize);

                processor.processBlock (buffer, midi);

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        if (!std::isfinite (buffer.getSample (channel, i)))
                            allFinite = false;

                ++blocksProcessed;
            }
        });

    int wellFormedSaves = 0;

    std::thread stateThread (
        [&]
        {
            for (int round = 0; round < rounds; ++round)
            {
                // Each round overlaps at least one block.
                const int blocksBefore = blocksProcessed;
                while (blocksProcessed == blocksBefore)
                    std::this_thread::yield();

                const auto xml = juce::parseXML (xmlTextOf (saveState (processor)));
                if (xml != nullptr && xml->hasTagName ("Beef") && xml->getNumChildElements() >= 11)
                    ++wellFormedSaves;

                restoreState (processor, states[(size_t) round % states.size()]);
                processor.loadFactoryPreset (round % 12); // 0 and 11 load nothing
            }

            restoreState (processor, states.back());
            stateWorkDone = true;
        });

    stateThread.join();
    audioThread.join();

    EXPECT_TRUE (allFinite);
    EXPECT_GE (blocksProcessed, rounds);
    EXPECT_EQ (wellFormedSaves, rounds);
    EXPECT_EQ (saveState (processor), states.back());
}
