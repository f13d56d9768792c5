/*
 * Checks that resetProcessing makes a processor that has been playing sound exactly like a newly
 * prepared one with the same settings, and that the reset allocates nothing. One processor plays
 * seeded noise, first at busySettings and then at the case's settings, and is reset during the
 * glides that this change starts. A fresh processor gets the same settings. Both then process 1.5
 * seconds of the same test signal in the same block size. Their output and per-block meter
 * readings must be equal bit for bit.
 */
#include "AllocationCounter.h"
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
/** A parameter value in natural units. */
struct Setting
{
    const char* id;
    float value;
};

struct ResetCase
{
    // Traced with SCOPED_TRACE so that a failing comparison names its case.
    const char* description;
    int numChannels;
    double sampleRate;
    int blockSize;
    std::vector<Setting> settings; // over the defaults, for the run that is compared
    // Copied into softClipEnabled on both processors; only the mono triangle case turns it off.
    bool softClip = true;
};

/** Everything engaged and far from the defaults, so that every part of the
    engine holds state of its own before the reset.
*/
const std::vector<Setting> busySettings = {
    { "mix", 80.0f },    { "feed", 90.0f },     { "depth", 9.0f }, { "freq", 2.3f },  { "phase", 200.0f },
    { "lfomix", 70.0f }, { "waveshape", 2.0f }, { "time", 2.0f },  { "trim", -9.0f }, { "sheen", 1.0f },
};

/** Sets every parameter to its default, then the given ones. */
void apply (WendleAudioProcessor& processor, const std::vector<Setting>& settings)
{
    // Setting every default first keeps values from an earlier apply from surviving into the next
    // one.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    for (const auto& setting : settings)
        setParameter (processor, setting.id, setting.value);
}

std::vector<std::vector<float>> noise (int numChannels, int numSamples, juce::int64 seed)
{
    // Seeded, so the same seed always yields the same signal. nextFloat lies in [0, 1), so the
    // samples lie in [-1, 1).
    juce::Random random (seed);
    std::vector<std::vector<float>> signal ((size_t) numChannels, std::vector<float> ((size_t) numSamples));
    for (auto& channel : signal)
        for (auto& sample : channel)
            sample = random.nextFloat() * 2.0f - 1.0f;
    return signal;
}

/** The output and both meter levels after each block. */
struct Run
{
    std::vector<std::vector<float>> output;
    std::vector<float> meterLeft, meterRight;
};

Run processWithMeters (WendleAudioProcessor& processor, const std::vector<std::vector<float>>& input, int blockSize)
{
    Run run;
    run.output = processSignal (processor,
                                input,
                                blockSize,
                                [&]
                                {
                                    // Runs after each block, so meter state is compared block by
                                    // block and not only at the end of the run.
                                    run.meterLeft.push_back (processor.meterLevelLeft.load());
                                    run.meterRight.push_back (processor.meterLevelRight.load());
                                });
    return run;
}

/** Index of the first sample where two runs differ in their bits, or -1. */
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    // memcmp compares bit patterns, so +0 and -0 count as different and equal NaN patterns match.
    // b is read at every index of a, so callers pass vectors of the same length.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (long) i;
    return -1;
}
} // namespace

TEST (ProcessingReset, NextBlocksSoundAsANewInstance)
{
    const ResetCase cases[] = {
        { "stereo defaults", 2, 48000.0, 512, {} },
        { "stereo high feedback, random shape, fast oscillator blended",
          2,
          44100.0,
          64,
          { { "feed", 95.0f }, { "waveshape", 2.0f }, { "lfomix", 60.0f }, { "phase", 150.0f }, { "time", 1.0f } } },
        { "mono high feedback, triangle, plain output",
          1,
          96000.0,
          1000,
          { { "feed", 80.0f }, { "waveshape", 1.0f }, { "lfomix", 30.0f }, { "depth", 10.0f } },
          false },
        { "stereo sheen with trim", 2, 96000.0, 1000, { { "sheen", 1.0f }, { "trim", 6.0f }, { "mix", 70.0f } } },
        { "mono sheen with trim, short blocks",
          1,
          44100.0,
          7,
          { { "sheen", 1.0f }, { "trim", -4.0f }, { "waveshape", 2.0f }, { "time", 2.0f } } },
        { "stereo bypassed", 2, 48000.0, 256, { { "onoff", 0.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Whole samples at the case's rate, e.g. 1.5 s at 44100 Hz gives 66150.
        const auto seconds = [&c] (double s) { return (int) (s * c.sampleRate); };

        // Played for a while, first far from the case's settings, then at
        // them, and reset in the middle of the glides that the change began.
        WendleAudioProcessor played;
        prepareProcessor (played, c.numChannels, c.sampleRate, c.blockSize);
        apply (played, busySettings);
        // 1.5 s at busySettings so that every part of the engine builds up state of its own before
        // the case's settings arrive.
        processSignal (played, noise (c.numChannels, seconds (1.5), 1), c.blockSize);
        apply (played, c.settings);
        played.softClipEnabled = c.softClip;
        processSignal (played, noise (c.numChannels, seconds (0.5), 2), c.blockSize);
        played.resetProcessing();

        WendleAudioProcessor fresh;
        prepareProcessor (fresh, c.numChannels, c.sampleRate, c.blockSize);
        apply (fresh, c.settings);
        fresh.softClipEnabled = c.softClip;

        // The meters must read zero straight after the reset, before any block is processed.
        EXPECT_EQ (played.meterLevelLeft.load(), 0.0f);
        EXPECT_EQ (played.meterLevelRight.load(), 0.0f);

        // Longer than the slowest glide (the centre delay's second) and the trim's fade-in.
        std::vector<std::vector<float>> signal;
        for (int channel = 0; channel < c.numChannels; ++channel)
            signal.push_back (testSignal (seconds (1.5), c.sampleRate, 3u + (unsigned) channel));

        const auto afterReset = processWithMeters (played, signal, c.blockSize);
        // Same signal and block size for both, so their block boundaries and meter readings line
        // up one to one.
        const auto expected = processWithMeters (fresh, signal, c.blockSize);

        for (size_t channel = 0; channel < signal.size(); ++channel)
            EXPECT_EQ (firstDifference (afterReset.output[channel], expected.output[channel]), -1)
                << "channel " << channel;
        EXPECT_EQ (firstDifference (afterReset.meterLeft, expected.meterLeft), -1);
        EXPECT_EQ (firstDifference (afterReset.meterRight, expected.meterRight), -1);
    }
}

TEST (ProcessingReset, AllocatesNothing)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";

    // Mono and stereo in turn, each after a second of noise at busySettings so that the reset has
    // state to clear.
    for (int numChannels : { 1, 2 })
    {
        WendleAudioProcessor processor;
        prepareProcessor (processor, numChannels, 48000.0, 512);
        apply (processor, busySettings);
        processSignal (processor, noise (numChannels, 48000, 4), 512);

        // Opened after the warm-up, so only resetProcessing itself is counted.
        const AllocationCounter::Scope scope;
        processor.resetProcessing();
        EXPECT_EQ (scope.count(), 0) << numChannels << " channels";
    }
}
