/*
 * Times ChorusEngine against Reference::Chorus on the same white noise and parameter settings. The
 * benchmarks and their table rows are registered during static initialisation. Each Configuration
 * gives a channel count, a sample rate and settings. runBlocks turns the settings into parameter
 * sets and feeds the blocks through BlockFeed::timeBlocks. blockEngine and referenceEngine prepare
 * their own engine and supply the per-block call. Every configuration runs at 512 frames. Default
 * and random_sheen_feedback also run at each block size under names ending in "/BLOCK", which the
 * block-size table in the main program splits off.
 */
#include "BenchmarkTable.h"
#include "BlockFeed.h"
#include "ReferenceChorus.h"

#include "dsp/ChorusEngine.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace
{
// The size for the per-configuration comparison, whose names carry no size suffix.
constexpr int defaultBlockSize = 512;

/** The block sizes hosts use, for the configurations timed at each. */
constexpr int blockSizes[] = { 16, 32, 64, 128, 512, 4096 };

struct Configuration
{
    const char* name;
    int numChannels;
    double sampleRate;
    // Applied to default-constructed Parameters to give the settings every block uses.
    std::function<void (ChorusEngine::Parameters&)> settings;

    /** Moved to every other block, so that every smoother ramps all the time. */
    std::function<void (ChorusEngine::Parameters&)> alternateSettings;
};

// Random waveshape, sheen fully on and feedback at 50, all together.
void setRandomSheenFeedback (ChorusEngine::Parameters& p)
{
    p.waveshape = 2.0f;
    p.sheen = 1.0f;
    p.feed = 50.0f;
}

// Held steady by ramp_target_settled. every_smoother_ramping alternates between these values and
// default Parameters.
void setRampTarget (ChorusEngine::Parameters& p)
{
    p.depth = 6.0f;
    p.feed = 40.0f;
    p.phase = 90.0f;
    p.lfomix = 30.0f;
    p.time = 1.0f;
    p.trim = 2.0f;
}

// Entries with a null alternateSettings give both parameter sets the same values. The two ramp
// entries share a target, so their ratio shows what ramping costs.
const Configuration configurations[] = {
    { "default", 2, 48000.0, [] (auto&) {}, nullptr },
    { "triangle", 2, 48000.0, [] (auto& p) { p.waveshape = 1.0f; }, nullptr },
    { "random", 2, 48000.0, [] (auto& p) { p.waveshape = 2.0f; }, nullptr },
    { "sheen", 2, 48000.0, [] (auto& p) { p.sheen = 1.0f; }, nullptr },
    { "feedback", 2, 48000.0, [] (auto& p) { p.feed = 50.0f; }, nullptr },
    { "random_sheen_feedback", 2, 48000.0, setRandomSheenFeedback, nullptr },
    { "phase_spread", 2, 48000.0, [] (auto& p) { p.phase = 120.0f; }, nullptr },
    { "mono", 1, 48000.0, [] (auto&) {}, nullptr },
    { "96k", 2, 96000.0, [] (auto&) {}, nullptr },
    { "ramp_target_settled", 2, 48000.0, setRampTarget, nullptr },
    { "every_smoother_ramping", 2, 48000.0, setRampTarget, [] (auto& p) { p = {}; } },
};

/** Runs one engine over blocks of white noise: warm-up of two seconds (every
    glide of the start ends within it), then the timed blocks.
*/
template <typename ProcessBlock>
void runBlocks (benchmark::State& state, const Configuration& configuration, int blockSize, ProcessBlock&& processBlock)
{
    // alternate starts as a copy of settled, so without alternateSettings the switching between
    // them changes nothing.
    ChorusEngine::Parameters settled;
    configuration.settings (settled);
    auto alternate = settled;
    if (configuration.alternateSettings)
        configuration.alternateSettings (alternate);

    int blockNumber = 0;
    // At 48 kHz and 512-frame blocks, the noise is 48000 − 48000 % 512 = 47616 frames, or 93
    // blocks. The warm-up is 96000 / 512 = 187 blocks, after integer division.
    BlockFeed::timeBlocks (state,
                           BlockFeed::whiteNoise (configuration.numChannels, configuration.sampleRate, blockSize),
                           blockSize,
                           (int) (2.0 * configuration.sampleRate) / blockSize,
                           [&] (juce::AudioBuffer<float>& buffer)
                           { processBlock (buffer, (++blockNumber & 1) != 0 ? alternate : settled); });
}

void blockEngine (benchmark::State& state, const Configuration& configuration, int blockSize)
{
    ChorusEngine engine;
    engine.prepare ({ configuration.sampleRate, (juce::uint32) blockSize, (juce::uint32) configuration.numChannels });

    runBlocks (state,
               configuration,
               blockSize,
               [&engine] (juce::AudioBuffer<float>& buffer, const ChorusEngine::Parameters& parameters)
               {
                   // Denormals are flushed to zero while the block is processed, so decaying tails
                   // cannot slow the arithmetic.
                   const juce::ScopedNoDenormals noDenormals;
                   // The AudioBlock refers to the buffer's channels, so the engine processes the
                   // buffer in place.
                   juce::dsp::AudioBlock<float> block (buffer);
                   engine.process (juce::dsp::ProcessContextReplacing<float> (block), parameters);
               });
}

void referenceEngine (benchmark::State& state, const Configuration& configuration, int blockSize)
{
    Reference::Chorus engine;
    engine.prepare (configuration.sampleRate, blockSize, configuration.numChannels);

    runBlocks (state,
               configuration,
               blockSize,
               [&engine] (juce::AudioBuffer<float>& buffer, const ChorusEngine::Parameters& parameters)
               { engine.process (buffer, parameters); });
}

/** Each configuration on the block engine and on the reference engine in
    512-sample blocks, the default and the costliest settings at every block
    size too ("engine/NAME/new/BLOCK"), plus the comparisons the table prints.
*/
const bool registered = []
{
    for (const auto& configuration : configurations)
    {
        const std::string name = std::string ("engine/") + configuration.name;
        BenchmarkTable::withFastest (
            benchmark::RegisterBenchmark ((name + "/new").c_str(), blockEngine, configuration, defaultBlockSize));
        BenchmarkTable::withFastest (benchmark::RegisterBenchmark (
            (name + "/reference").c_str(), referenceEngine, configuration, defaultBlockSize));
        BenchmarkTable::addRow (name + "/new", name + "/reference");
    }

    for (const auto& configuration : configurations)
    {
        const std::string name = std::string ("engine/") + configuration.name;
        // Only these two configurations run at every size: 2 configurations × 6 sizes × 2 engines
        // makes 24 more benchmarks.
        if (name != "engine/default" && name != "engine/random_sheen_feedback")
            continue;

        for (const int size : blockSizes)
        {
            // Both names of a row share this suffix and differ before it, as printBlockSizeTable
            // requires.
            const auto suffix = "/" + std::to_string (size);
            BenchmarkTable::withFastest (
                benchmark::RegisterBenchmark ((name + "/new" + suffix).c_str(), blockEngine, configuration, size));
            BenchmarkTable::withFastest (benchmark::RegisterBenchmark (
                (name + "/reference" + suffix).c_str(), referenceEngine, configuration, size));
            BenchmarkTable::addRow (name + "/new" + suffix, name + "/reference" + suffix);
        }
    }

    // Same target, ramping against settled: the ratio is the smoothing cost. The next row compares
    // one channel with two.
    BenchmarkTable::addRow ("engine/every_smoother_ramping/new", "engine/ramp_target_settled/new");
    BenchmarkTable::addRow ("engine/mono/new", "engine/default/new");
    // The value only lets the lambda run once, during static initialisation.
    return true;
}();
} // namespace
