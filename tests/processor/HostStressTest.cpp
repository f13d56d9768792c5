#include "MessageLoopHelpers.h"
#include "StateTestHelpers.h"
#include "ThreadSanitizerBuild.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iterator>
#include <string>
#include <thread>

namespace
{
/** The soft clip's bound (e + 1) / (e - 1), about 2.1640, times the Sheen stage's gain of 2.5. */
constexpr float analogOutputBound = 5.41f;

constexpr double hostSampleRates[] = { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
constexpr int largestHostBlock = 4096;
constexpr int smallestPreparedBlock = 16;

/** Peak levels of the noise fed in: silence, quiet, full scale and 12 dB over,
    as floating-point hosts deliver. Bypass passes them on unchanged, so they stay
    inside the Analog bound.
*/
constexpr float inputLevels[] = { 0.0f, 0.1f, 1.0f, 4.0f };

/** ThreadSanitizer runs this many times slower, so there the test does a quarter of its work. */
constexpr int scaled (int count)
{
    return threadSanitizerBuild ? count / 4 : count;
}

/** A normalised parameter value, often at either end of the range, where feedback, trim and depth are extreme. */
float randomNormalisedValue (juce::Random& random)
{
    switch (random.nextInt (8))
    {
        case 0:
            return 0.0f;
        case 1:
            return 1.0f;
        default:
            return random.nextFloat();
    }
}
} // namespace

// A host at its most demanding: blocks of any size up to 4096 (often larger than
// announced), re-preparation at other rates and sizes between blocks, automation
// of every parameter and the Analog choice at any moment, state saves and
// restores from a third thread, and factory preset loads on the message thread.
TEST (HostStress, OutputStaysFiniteAndBoundedAndTheLastRestoredStateRemains)
{
    const int minimumBlocks = scaled (4000);
    const int parameterChanges = scaled (16000);
    const int stateRounds = scaled (2000);
    const int presetLoads = scaled (700);
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());

    WendleAudioProcessor processor;
    prepareProcessor (processor, 2, 48000.0, 512);

    juce::Random stateRandom (3);
    std::vector<juce::MemoryBlock> states;
    for (int i = 0; i < 8; ++i)
    {
        WendleAudioProcessor source;
        setRandomValues (source, stateRandom);
        states.push_back (saveState (source));
    }

    WendleAudioProcessor finalSource;
    setUnusualValues (finalSource);
    const auto finalState = saveState (finalSource);

    std::atomic<int> blocksProcessed { 0 };
    std::atomic<bool> parametersDone { false };
    std::atomic<bool> presetsDone { false };
    std::atomic<bool> stateDone { false };

    // Odd while the Analog choice is being changed, so the audio thread knows
    // whether a whole block ran with the soft clip on.
    std::atomic<int> softClipVersion { 0 };

    const auto waitForNextBlock = [&blocksProcessed]
    {
        const int before = blocksProcessed;
        while (blocksProcessed == before)
            std::this_thread::yield();
    };

    juce::int64 framesProcessed = 0;
    int preparations = 0;
    juce::String firstFault;

    std::thread audioThread (
        [&]
        {
            juce::Random random (1);
            juce::AudioBuffer<float> buffer (2, largestHostBlock);
            juce::MidiBuffer midi;

            for (int block = 0; block < minimumBlocks || !parametersDone || !stateDone; ++block)
            {
                // Now and then the host prepares again, never while a block is being
                // processed; rarely enough that the five-second delay buffers sometimes wrap.
                if (random.nextInt (64) == 0)
                {
                    const double sampleRate = hostSampleRates[random.nextInt ((int) std::size (hostSampleRates))];
                    const int preparedBlock =
                        smallestPreparedBlock + random.nextInt (largestHostBlock - smallestPreparedBlock + 1);
                    processor.setRateAndBufferSizeDetails (sampleRate, preparedBlock);
                    processor.prepareToPlay (sampleRate, preparedBlock);
                    ++preparations;
                }

                const int numSamples = 1 + random.nextInt (largestHostBlock);
                const float level = inputLevels[random.nextInt ((int) std::size (inputLevels))];
                buffer.setSize (2, numSamples, false, false, true);
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < numSamples; ++i)
                        buffer.setSample (channel, i, level * (random.nextFloat() * 2.0f - 1.0f));

                const int versionBefore = softClipVersion;
                const bool softClipOn = processor.softClipEnabled;
                processor.processBlock (buffer, midi);
                const bool bounded = softClipOn && versionBefore % 2 == 0 && softClipVersion == versionBefore;

                for (int channel = 0; channel < 2 && firstFault.isEmpty(); ++channel)
                {
                    for (int i = 0; i < numSamples; ++i)
                    {
                        const float sample = buffer.getSample (channel, i);
                        if (!std::isfinite (sample) || (bounded && std::abs (sample) > analogOutputBound))
                        {
                            firstFault << "block " << block << ", channel " << channel << ", sample " << i << " of "
                                       << numSamples << " at " << processor.getSampleRate() << " Hz: " << sample;
                            break;
                        }
                    }
                }

                framesProcessed += numSamples;
                ++blocksProcessed;
            }
        });

    std::thread parameterThread (
        [&]
        {
            juce::Random random (2);

            for (int change = 0; change < parameterChanges; ++change)
            {
                auto* parameter = processor.parameters.getParameter (
                    parameterIds[(size_t) random.nextInt ((int) parameterIds.size())]);
                parameter->setValueNotifyingHost (randomNormalisedValue (random));

                // As the editor passes on the Trim knob's Digital/Analog choice.
                if (random.nextInt (32) == 0)
                {
                    ++softClipVersion;
                    processor.softClipEnabled = random.nextBool();
                    ++softClipVersion;
                }

                if (random.nextInt (8) == 0)
                    waitForNextBlock();
            }

            parametersDone = true;
        });

    int wellFormedSaves = 0;

    std::thread stateThread (
        [&]
        {
            juce::Random random (4);

            for (int round = 0; round < stateRounds; ++round)
            {
                waitForNextBlock();

                const auto saved = saveState (processor);
                const auto xml = juce::parseXML (xmlTextOf (saved));
                if (xml != nullptr && xml->hasTagName ("Beef") && xml->getNumChildElements() >= 11)
                    ++wellFormedSaves;

                if (random.nextBool())
                    restoreState (processor, states[(size_t) random.nextInt ((int) states.size())]);
                else
                    restoreState (processor, saved);
            }

            // Nothing changes the parameters any more: this restore must be what remains.
            while (!parametersDone || !presetsDone)
                waitForNextBlock();
            restoreState (processor, finalState);
            stateDone = true;
        });

    // The test's own thread is the message thread: it loads factory presets
    // there, as the preset menu does, and keeps delivering the framework's
    // timer callbacks while the others run, as a host's does.
    juce::Random presetRandom (5);
    for (int load = 0; load < presetLoads; ++load)
    {
        const int blocksBefore = blocksProcessed;
        processor.loadFactoryPreset (1 + presetRandom.nextInt (10));
        while (blocksProcessed == blocksBefore)
            runMessageLoopFor (1);
    }
    presetsDone = true;

    while (!stateDone)
        runMessageLoopFor (5);

    stateThread.join();
    parameterThread.join();
    audioThread.join();

    RecordProperty ("frames", std::to_string (framesProcessed));
    RecordProperty ("blocks", blocksProcessed.load());
    RecordProperty ("preparations", preparations);

    EXPECT_TRUE (firstFault.isEmpty()) << firstFault;
    EXPECT_EQ (wellFormedSaves, stateRounds);
    EXPECT_EQ (saveState (processor), finalState);
    EXPECT_EQ (allParameterValues (processor), allParameterValues (finalSource));
}
