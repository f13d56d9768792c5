/*
 * Measures how long WendleAudioProcessor::processBlock takes on 512-sample blocks at 48 kHz, once
 * for each configuration registered at the bottom. Each run prepares a fresh processor, sets the
 * waveshape and sheen from its Configuration and fixes depth, feed and lfomix. It then times only
 * the loop that copies the next block of a precomputed two-sine input into a working buffer and
 * processes it in place.
 */
#include "ProcessorTestHelpers.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Configuration
{
    int numChannels;
    float waveshape;
    bool sheen;
};

/** Cost of processBlock at 48 kHz with 512-sample blocks. */
void processBlockCost (benchmark::State& state, Configuration configuration)
{
    WendleAudioProcessor processor;
    prepareProcessor (processor, configuration.numChannels, sampleRate, blockSize);

    setParameter (processor, "waveshape", configuration.waveshape);
    setParameter (processor, "sheen", configuration.sheen ? 1.0f : 0.0f);
    setParameter (processor, "depth", 5.0f);
    setParameter (processor, "feed", 40.0f);
    setParameter (processor, "lfomix", 30.0f);

    // A second of input, fed block by block like a host would, wrapping around.
    constexpr int inputLength = 48000 - 48000 % blockSize;
    juce::AudioBuffer<float> input (configuration.numChannels, inputLength);
    for (int channel = 0; channel < configuration.numChannels; ++channel)
        for (int i = 0; i < inputLength; ++i)
            input.setSample (channel, i, 0.5f * std::sin (0.05f * (float) i) + 0.1f * std::sin (0.31f * (float) i));

    juce::AudioBuffer<float> buffer (configuration.numChannels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        for (int channel = 0; channel < configuration.numChannels; ++channel)
            buffer.copyFrom (channel, 0, input, channel, position, blockSize);
        // Wraps after the last block: 47104 + 512 = 47616 becomes 0, so the input repeats for as
        // many iterations as the framework runs.
        position = (position + blockSize) % inputLength;

        processor.processBlock (buffer, midi);
        // Marks the output as used, so the optimiser cannot drop the processing whose result is
        // otherwise never read.
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Seconds per frame (one sample on every channel), printed with an SI prefix.
    state.counters["per_frame"] =
        benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

// The waveshape is passed to setParameter as 0, 1 or 2; the name of each case gives the shape it
// selects.
BENCHMARK_CAPTURE (processBlockCost, stereo_sine, Configuration { 2, 0.0f, false });
BENCHMARK_CAPTURE (processBlockCost, stereo_triangle, Configuration { 2, 1.0f, false });
BENCHMARK_CAPTURE (processBlockCost, stereo_random, Configuration { 2, 2.0f, false });
BENCHMARK_CAPTURE (processBlockCost, stereo_sine_sheen, Configuration { 2, 0.0f, true });
BENCHMARK_CAPTURE (processBlockCost, mono_sine, Configuration { 1, 0.0f, false });
