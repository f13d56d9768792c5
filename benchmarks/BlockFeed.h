#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

/** What the benchmarks share: a second of white noise, fed block by block and
    wrapping around, and the cost per frame of whatever processes the blocks.
*/
namespace BlockFeed
{
/** White noise with peaks of +/- level, a whole number of blocks about a second long. */
inline juce::AudioBuffer<float>
whiteNoise (int numChannels, double sampleRate, int blockSize, float level = 0.5f, int seed = 7)
{
    const int length = (int) sampleRate - (int) sampleRate % blockSize;
    juce::AudioBuffer<float> noise (numChannels, length);
    juce::Random random (seed);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < length; ++i)
            noise.setSample (channel, i, (random.nextFloat() - 0.5f) * (2.0f * level));
    return noise;
}

/** Feeds the input to process block by block: warmUpBlocks untimed, then the
    timed ones, and reports the time per frame as the counter "per_frame".
    Where process runs each block through several instances, the time per
    frame is per instance.
*/
template <typename Process>
void timeBlocks (benchmark::State& state,
                 const juce::AudioBuffer<float>& input,
                 int blockSize,
                 int warmUpBlocks,
                 Process&& process,
                 int numInstances = 1)
{
    juce::AudioBuffer<float> buffer (input.getNumChannels(), blockSize);
    int position = 0;
    auto nextBlock = [&]
    {
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            buffer.copyFrom (channel, 0, input, channel, position, blockSize);
        position = (position + blockSize) % input.getNumSamples();
        process (buffer);
    };

    for (int i = 0; i < warmUpBlocks; ++i)
        nextBlock();

    for (auto _ : state)
    {
        nextBlock();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["per_frame"] = benchmark::Counter (
        blockSize * numInstances, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace BlockFeed
