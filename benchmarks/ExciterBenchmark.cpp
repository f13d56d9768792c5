#include "BenchmarkTable.h"
#include "BlockFeed.h"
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
    ExciterType exciter;
    exciter.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) configuration.numChannels });

    const juce::ScopedNoDenormals noDenormals;
    BlockFeed::timeBlocks (
        state,
        BlockFeed::whiteNoise (configuration.numChannels, sampleRate, blockSize, configuration.level, 5),
        blockSize,
        0,
        [&] (juce::AudioBuffer<float>& buffer) { exciter.process (juce::dsp::AudioBlock<float> (buffer)); });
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
