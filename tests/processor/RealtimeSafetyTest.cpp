/*
 * Checks that processBlock makes no heap allocation in eight setups that vary the channel count,
 * bypass, sheen, waveshape and host block size. Each case builds a new processor and sets its
 * parameters. It then runs 50 blocks of a sine and counts allocations only inside processBlock.
 * The time parameter changes between blocks 25 and 26, so blocks that follow a change are counted
 * too.
 */
#include "AllocationCounter.h"
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

TEST (RealtimeSafety, ProcessBlockNeverAllocates)
{
    // Skips when the build cannot count allocations, instead of reporting a zero it never
    // measured.
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted in this build";

    struct Case
    {
        const char* description;
        int numChannels;
        float onoff;
        float sheen;
        float waveshape;
        int hostBlockSize; // larger than the prepared 256 exercises the chunked path
    };
    const Case cases[] = {
        { "stereo effect, sine", 2, 1.0f, 0.0f, 0.0f, 256 },   { "stereo effect, triangle", 2, 1.0f, 0.0f, 1.0f, 256 },
        { "stereo effect, random", 2, 1.0f, 0.0f, 2.0f, 256 }, { "stereo sheen", 2, 1.0f, 1.0f, 0.0f, 256 },
        { "stereo bypass", 2, 0.0f, 1.0f, 0.0f, 256 },         { "mono effect with sheen", 1, 1.0f, 1.0f, 2.0f, 256 },
        { "mono bypass", 1, 0.0f, 0.0f, 0.0f, 256 },           { "stereo oversized block", 2, 1.0f, 1.0f, 0.0f, 1000 },
    };

    for (const auto& c : cases)
    {
        WendleAudioProcessor processor;
        // Prepared for 256 samples whatever the host block is, so the 1000-sample case hands
        // processBlock more samples than it was prepared for.
        prepareProcessor (processor, c.numChannels, 44100.0, 256);
        setParameter (processor, "onoff", c.onoff);
        setParameter (processor, "sheen", c.sheen);
        setParameter (processor, "waveshape", c.waveshape);
        setParameter (processor, "feed", 50.0f);

        // The buffer is filled once and processed in place, so every block after the first is fed
        // the processor's previous output.
        juce::AudioBuffer<float> buffer (c.numChannels, c.hostBlockSize);
        juce::MidiBuffer midi;
        for (int channel = 0; channel < c.numChannels; ++channel)
            for (int i = 0; i < c.hostBlockSize; ++i)
                buffer.setSample (channel, i, std::sin (0.01f * (float) i));

        int allocations = 0;
        for (int block = 0; block < 50; ++block)
        {
            {
                // The scope covers processBlock alone, so allocations made by setParameter between
                // blocks are not counted.
                const AllocationCounter::Scope scope;
                processor.processBlock (buffer, midi);
                allocations += scope.count();
            }

            // Parameter changes arrive between blocks, as from the host.
            if (block == 25)
                setParameter (processor, "time", 2.0f);
        }

        EXPECT_EQ (allocations, 0) << c.description;
    }
}
