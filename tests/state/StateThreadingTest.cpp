/*
 * Stress-tests state calls racing the audio thread. BackgroundAudio processes blocks continuously
 * while a second thread saves the state and restores one of eight prepared states, and the test's
 * own thread loads factory presets. Each save round and each preset load waits for a new block, so
 * every call overlaps processing. Afterwards the output must have stayed finite and every save
 * must parse as a Beef root with at least eleven children. The final state must equal the last
 * prepared state, which the state thread restores only after all presets are loaded.
 */
#include "BackgroundAudio.h"
#include "MessageLoopHelpers.h"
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
    // A fixed seed makes the eight states the same on every run.
    juce::Random random (7);
    for (int i = 0; i < 8; ++i)
    {
        WendleAudioProcessor source;
        setRandomValues (source, random);
        states.push_back (saveState (source));
    }

    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
    BackgroundAudio audio (processor, sampleRate, blockSize);

    const auto waitForNextBlock = [&audio]
    {
        const int blocksBefore = audio.blocksProcessed();
        while (audio.blocksProcessed() == blocksBefore)
            std::this_thread::yield();
    };

    int wellFormedSaves = 0;
    std::atomic<bool> presetsDone { false };

    // The host's state calls come from a thread of its own.
    std::thread stateThread (
        [&]
        {
            for (int round = 0; round < rounds; ++round)
            {
                // Each round overlaps at least one block.
                waitForNextBlock();

                const auto xml = juce::parseXML (xmlTextOf (saveState (processor)));
                // Eleven is the number of parameters in a default save, so a torn or partial save
                // fails this count.
                if (xml != nullptr && xml->hasTagName ("Beef") && xml->getNumChildElements() >= 11)
                    ++wellFormedSaves;

                restoreState (processor, states[(size_t) round % states.size()]);
            }

            // Waiting for presetsDone makes the final restore come after every preset load, so the
            // last state is known.
            while (!presetsDone)
                waitForNextBlock();
            restoreState (processor, states.back());
        });

    // Factory presets are loaded where the preset menu loads them: on the
    // message thread, which is the test's own.
    for (int round = 0; round < rounds; ++round)
    {
        const int blocksBefore = audio.blocksProcessed();
        processor.loadFactoryPreset (round % 12); // 0 and 11 load nothing
        // Running the message loop while waiting keeps the message thread serving its queue
        // instead of blocking.
        while (audio.blocksProcessed() == blocksBefore)
            runMessageLoopFor (1);
    }
    presetsDone = true;

    stateThread.join();
    audio.stop();

    EXPECT_TRUE (audio.allOutputFinite());
    EXPECT_GE (audio.blocksProcessed(), rounds);
    EXPECT_EQ (wellFormedSaves, rounds);
    EXPECT_EQ (saveState (processor), states.back());
}
