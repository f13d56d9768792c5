/*
 * Runs the processor and Reference::Chorus side by side on the same test signal, applying scripted
 * parameter changes before set blocks. After each block, every voice lane's sweep delay must be
 * within 1e-4 ms of the delay at which the reference voice read its last sample. The cases vary
 * channel count and block size.
 */
#include "ProcessorTestHelpers.h"
#include "ReferenceChorus.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace
{
constexpr double sampleRate = 44100.0;

// Collects the processor's current parameter values into the reference's Parameters through member
// pointers, so the reference runs with the same settings. softClip is copied from the processor's
// field.
ChorusEngine::Parameters parametersOf (WendleAudioProcessor& processor)
{
    ChorusEngine::Parameters p;
    for (const auto& [id, field] : std::initializer_list<std::pair<const char*, float ChorusEngine::Parameters::*>> {
             { "mix", &ChorusEngine::Parameters::mix },
             { "feed", &ChorusEngine::Parameters::feed },
             { "depth", &ChorusEngine::Parameters::depth },
             { "freq", &ChorusEngine::Parameters::freq },
             { "phase", &ChorusEngine::Parameters::phase },
             { "lfomix", &ChorusEngine::Parameters::lfomix },
             { "waveshape", &ChorusEngine::Parameters::waveshape },
             { "time", &ChorusEngine::Parameters::time },
             { "trim", &ChorusEngine::Parameters::trim },
             { "onoff", &ChorusEngine::Parameters::onoff },
             { "sheen", &ChorusEngine::Parameters::sheen } })
        p.*field = parameterValue (processor, id);
    p.softClip = processor.softClipEnabled;
    return p;
}

// A parameter value set just before the block with this number is processed.
struct Change
{
    int block;
    const char* id;
    float value;
};
} // namespace

// After every block each voice lane's sweep gives the delay at which the
// straightforward per-sample voice read its last sample: through the glides
// of every setting, a change of shape, the effect switched off and on, in
// mono and stereo, with blocks shorter and longer than the voices' passes.
TEST (VoiceSweep, GivesTheDelayEachVoiceReadItsLastSampleAt)
{
    struct Case
    {
        int numChannels, blockSize;
        std::vector<Change> changes;
    };
    const Case cases[] = {
        { 2,
          512,
          { { 0, "depth", 8.0f }, { 0, "phase", 200.0f }, { 30, "lfomix", 40.0f }, { 60, "waveshape", 2.0f } } },
        { 2, 37, { { 0, "freq", 4.5f }, { 0, "waveshape", 1.0f }, { 200, "phase", 90.0f }, { 400, "time", 2.0f } } },
        { 2, 1000, { { 0, "lfomix", 100.0f }, { 10, "onoff", 0.0f }, { 20, "onoff", 1.0f }, { 25, "depth", 0.5f } } },
        { 1,
          300,
          { { 0, "phase", 360.0f }, { 0, "depth", 10.0f }, { 50, "waveshape", 2.0f }, { 90, "lfomix", 60.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.numChannels) + " channels, blocks of " + std::to_string (c.blockSize));
        WendleAudioProcessor processor;
        Reference::Chorus reference;
        prepareProcessor (processor, c.numChannels, sampleRate, c.blockSize);
        reference.prepare (sampleRate, c.blockSize, c.numChannels);

        // Lanes as the voices number them: channel 0's voices 1 and 2, channel 1's voices 2 and 3.
        const std::pair<int, int> lanes[] = { { 1, 0 }, { 2, 0 }, { 2, 1 }, { 3, 1 } };

        juce::AudioBuffer<float> block (c.numChannels, c.blockSize), referenceBlock (c.numChannels, c.blockSize);
        juce::MidiBuffer midi;
        // This is 2.5 seconds of whole blocks. For example, 110250 / 512 gives 215 blocks, and
        // 110250 / 37 gives 2979 blocks.
        const int numBlocks = (int) (2.5 * sampleRate) / c.blockSize;
        const auto signal = testSignal (numBlocks * c.blockSize, sampleRate, 7);
        for (int b = 0; b < numBlocks; ++b)
        {
            // Changes are applied before the block is processed, so that block already runs with
            // them.
            for (const auto& change : c.changes)
                if (change.block == b)
                    setParameter (processor, change.id, change.value);

            // Every channel gets the same slice of the mono signal.
            for (int channel = 0; channel < c.numChannels; ++channel)
                block.copyFrom (channel, 0, signal.data() + b * c.blockSize, c.blockSize);
            // The reference gets a copy taken before the processor overwrites the block in place.
            referenceBlock.makeCopyOf (block);
            processor.processBlock (block, midi);
            // The parameters are read after processBlock, so the reference sees the values set for
            // this block.
            reference.process (referenceBlock, parametersOf (processor));

            const auto waveshape = (int) parameterValue (processor, "waveshape");
            // A mono case checks only the first two lanes, both on channel 0.
            for (int lane = 0; lane < 2 * c.numChannels; ++lane)
            {
                const auto [voice, channel] = lanes[lane];
                const auto expected = reference.voice (voice).lastDelayMs (channel);
                // The current waveshape is passed to delayMs, and a tolerance of 1e-4 ms is
                // allowed.
                ASSERT_NEAR (processor.getVoiceSweep (lane).delayMs (waveshape), expected, 1.0e-4)
                    << "block " << b << ", lane " << lane;
            }
        }
    }
}
