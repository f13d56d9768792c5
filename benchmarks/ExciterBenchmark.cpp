#include "BenchmarkTable.h"
#include "ReferenceChorus.h"

#include "dsp/Exciter.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

struct Configuration
{
    const char* name;
    int numChannels;
    /** Peak level of the white noise: the quiet noise stays below the
        compressor's threshold after the high-pass, the loud one mostly above it.
    */
    float level;
};

const Configuration configurations[] = { { "quiet", 2, 0.05f },
                                         { "noise", 2, 0.5f },
                                         { "loud", 2, 4.0f },
                                         { "mono", 1, 0.5f } };

/** Runs one exciter over blocks of white noise, a second long and wrapping around. */
template <typename ExciterType> void runExciter (benchmark::State& state, const Configuration& configuration)
{
    const int length = (int) sampleRate - (int) sampleRate % blockSize;
    juce::AudioBuffer<float> noise (configuration.numChannels, length);
    juce::Random random (5);
    for (int channel = 0; channel < configuration.numChannels; ++channel)
        for (int i = 0; i < length; ++i)
            noise.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * configuration.level);

    ExciterType exciter;
    exciter.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) configuration.numChannels });
    juce::AudioBuffer<float> buffer (configuration.numChannels, blockSize);
    int position = 0;

    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        for (int channel = 0; channel < configuration.numChannels; ++channel)
            buffer.copyFrom (channel, 0, noise, channel, position, blockSize);
        position = (position + blockSize) % length;

        exciter.process (juce::dsp::AudioBlock<float> (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["per_frame"] =
        benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const bool registered = []
{
    for (const auto& configuration : configurations)
    {
        const std::string name = std::string ("exciter/") + configuration.name;
        benchmark::RegisterBenchmark ((name + "/new").c_str(), runExciter<Exciter>, configuration);
        benchmark::RegisterBenchmark ((name + "/reference").c_str(), runExciter<Reference::Exciter>, configuration);
        BenchmarkTable::addRow (name + "/new", name + "/reference");
    }
    return true;
}();
} // namespace
