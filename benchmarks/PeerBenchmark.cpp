#include "BenchmarkTable.h"
#include "BlockFeed.h"
#include "ClapProcessor.h"
#include "ProcessorTestHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

/** The block sizes hosts use: live playing at 16 to 128 samples, mixing at 512, offline at 4096. */
constexpr int blockSizes[] = { 16, 32, 64, 128, 512, 4096 };
constexpr int largestBlockSize = 4096;

/** Instances processing in turn, as the tracks of a session. */
constexpr int instanceCounts[] = { 1, 8, 32 };

/** A chorus plug-in from the distribution, hosted like a host does. Installed
    by scripts/setup-benchmarks.sh; skipped when it is not there.
*/
struct Peer
{
    const char* name;
    const char* package;
    bool ladspa;
    const char* fileOrUri;
};

const Peer peers[] = {
    { "tap_chorus_flanger", "tap-plugins", true, "/usr/lib/ladspa/tap_chorusflanger.so" },
    { "gx_chorus_stereo",
      "guitarix-lv2",
      false,
      "http://guitarix.sourceforge.net/plugins/gx_chorus_stereo#_chorus_stereo" },
    { "calf_multichorus", "calf-plugins", false, "http://calf.sourceforge.net/plugins/MultiChorus" },
};

std::unique_ptr<juce::AudioPluginInstance> load (const Peer& peer)
{
    static juce::LADSPAPluginFormat ladspa;
    static juce::LV2PluginFormat lv2;
    auto& format = peer.ladspa ? static_cast<juce::AudioPluginFormat&> (ladspa) : lv2;

    if (peer.ladspa && !juce::File (peer.fileOrUri).existsAsFile())
        return nullptr;

    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, peer.fileOrUri);
    if (descriptions.isEmpty())
        return nullptr;

    juce::String error;
    return format.createInstanceFromDescription (*descriptions[0], sampleRate, largestBlockSize, error);
}

/** Makes a processor to time: a Wendle instance or a loaded peer. */
using Factory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

/** Times processBlock on stereo white noise at 48 kHz in blocks of blockSize:
    each of the instances processes the block in a buffer of its own, in
    turn, as a host runs the tracks of a session. The cost per frame is per
    instance.
*/
void hostedCost (benchmark::State& state, const Factory& make, int blockSize, int numInstances)
{
    std::vector<std::unique_ptr<juce::AudioProcessor>> processors;
    for (int i = 0; i < numInstances; ++i)
    {
        processors.push_back (make());
        processors.back()->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processors.back()->prepareToPlay (sampleRate, blockSize);
    }

    auto& first = *processors.front();
    const int numChannels = juce::jmax (2, first.getTotalNumInputChannels(), first.getTotalNumOutputChannels());
    juce::MidiBuffer midi;
    std::vector<juce::AudioBuffer<float>> tracks ((size_t) numInstances,
                                                  juce::AudioBuffer<float> (numChannels, blockSize));

    // Two seconds untimed first, past the start-up glides.
    BlockFeed::timeBlocks (
        state,
        BlockFeed::whiteNoise (numChannels, sampleRate, blockSize),
        blockSize,
        2 * (int) sampleRate / blockSize,
        [&] (juce::AudioBuffer<float>& buffer)
        {
            for (size_t i = 0; i < processors.size(); ++i)
            {
                for (int channel = 0; channel < numChannels; ++channel)
                    tracks[i].copyFrom (channel, 0, buffer, channel, 0, blockSize);
                processors[i]->processBlock (tracks[i], midi);
            }
        },
        numInstances);
}

/** Wendle's own built plug-in binaries, hosted like the peers; the path is
    empty for a format the tree does not build.
*/
struct Build
{
    const char* name;
    const char* path;
};

const Build builds[] = {
    { "wendle_lv2", WENDLE_BENCHMARK_LV2_BINARY },
    { "wendle_clap", WENDLE_BENCHMARK_CLAP_BINARY },
    { "wendle_vst3", WENDLE_BENCHMARK_VST3_BINARY },
};

/** A do-nothing LV2 plug-in with Wendle's ports: the framework's LV2 host alone. */
constexpr const char* passthroughBundle = WENDLE_BENCHMARK_PASSTHROUGH_LV2_BUNDLE;
constexpr const char* passthroughUri = "urn:wendle:benchmarks:passthrough";

/** Loads the plug-in of a bundle, with the bundle's folder as the only place to look. */
std::unique_ptr<juce::AudioProcessor> loadLv2 (const juce::String& bundle, const juce::String& uri)
{
    static juce::LV2PluginFormat lv2;
    static juce::StringArray searched;
    if (!searched.contains (bundle))
    {
        lv2.searchPathsForPlugins (juce::FileSearchPath (juce::File (bundle).getParentDirectory().getFullPathName()),
                                   false);
        searched.add (bundle);
    }
    juce::OwnedArray<juce::PluginDescription> descriptions;
    lv2.findAllTypesForFile (descriptions, uri);
    if (descriptions.isEmpty())
        return nullptr;

    juce::String error;
    return lv2.createInstanceFromDescription (*descriptions[0], sampleRate, largestBlockSize, error);
}

std::unique_ptr<juce::AudioProcessor> load (const Build& build)
{
    const juce::String name (build.name), path (build.path);
    if (path.isEmpty())
        return nullptr;
    if (name == "wendle_clap")
#if WENDLE_BENCHMARK_HOSTS_CLAP
        return ClapProcessor::load (path);
#else
        return nullptr;
#endif

    if (name == "wendle_lv2")
        return loadLv2 (path, WENDLE_LV2_URI);

    static juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    vst3.findAllTypesForFile (descriptions, path);
    if (descriptions.isEmpty())
        return nullptr;

    juce::String error;
    return vst3.createInstanceFromDescription (*descriptions[0], sampleRate, largestBlockSize, error);
}

/** The processor itself, its processBlock called directly: the engine with no host around it. */
std::unique_ptr<juce::AudioProcessor> wendle (bool randomSheenFeedback)
{
    auto processor = std::make_unique<WendleAudioProcessor>();
    prepareProcessor (*processor, 2, sampleRate, largestBlockSize);
    if (randomSheenFeedback)
    {
        setParameter (*processor, "waveshape", 2.0f);
        setParameter (*processor, "sheen", 1.0f);
        setParameter (*processor, "feed", 50.0f);
    }
    return processor;
}

/** A benchmark for every block size, named "peer/NAME/BLOCK", and, if asked
    for, at 32 and 512 samples for several instances in turn,
    "instances/NAME/BLOCK/COUNT".
*/
void registerSizes (const std::string& name, const Factory& make, bool severalInstances)
{
    for (const int blockSize : blockSizes)
        BenchmarkTable::withFastest (benchmark::RegisterBenchmark (
            ("peer/" + name + "/" + std::to_string (blockSize)).c_str(),
            [make, blockSize] (benchmark::State& state) { hostedCost (state, make, blockSize, 1); }));

    if (!severalInstances)
        return;

    for (const int blockSize : { 32, 512 })
        for (const int numInstances : instanceCounts)
            BenchmarkTable::withFastest (benchmark::RegisterBenchmark (
                ("instances/" + name + "/" + std::to_string (blockSize) + "/" + std::to_string (numInstances)).c_str(),
                [make, blockSize, numInstances] (benchmark::State& state)
                { hostedCost (state, make, blockSize, numInstances); }));
}
} // namespace

void BenchmarkTable::registerPeers()
{
    registerSizes (
        "wendle_default", [] { return wendle (false); }, true);
    registerSizes (
        "wendle_random_sheen_feedback", [] { return wendle (true); }, false);

    std::vector<std::string> hostedBuilds;
    for (const auto& build : builds)
    {
        if (load (build) == nullptr)
        {
            std::printf ("Skipping %s: not built in this tree\n", build.name);
            continue;
        }
        hostedBuilds.push_back (build.name);
        registerSizes (
            build.name, [&build] { return load (build); }, false);
    }

    if (juce::String (passthroughBundle).isNotEmpty() && loadLv2 (passthroughBundle, passthroughUri) != nullptr)
        registerSizes (
            "lv2_passthrough", [] { return loadLv2 (passthroughBundle, passthroughUri); }, false);
    else
        std::printf ("Skipping lv2_passthrough: not built in this tree\n");

    for (const auto& peer : peers)
    {
        if (load (peer) == nullptr)
        {
            std::printf ("Skipping %s: not installed (Debian package %s; see scripts/setup-benchmarks.sh)\n",
                         peer.name,
                         peer.package);
            continue;
        }

        // The cheapest peer also runs as many instances, for comparison.
        registerSizes (
            peer.name,
            [&peer] { return std::unique_ptr<juce::AudioProcessor> (load (peer)); },
            std::string (peer.name) == "tap_chorus_flanger");
    }

    for (const int blockSize : blockSizes)
    {
        const auto size = "/" + std::to_string (blockSize);
        addRow ("peer/wendle_default" + size, "peer/tap_chorus_flanger" + size);
        addRow ("peer/wendle_default" + size, "peer/gx_chorus_stereo" + size);
        addRow ("peer/wendle_default" + size, "peer/calf_multichorus" + size);
        addRow ("peer/wendle_random_sheen_feedback" + size, "peer/gx_chorus_stereo" + size);
        addRow ("peer/wendle_random_sheen_feedback" + size, "peer/tap_chorus_flanger" + size);
        addRow ("peer/lv2_passthrough" + size, "peer/tap_chorus_flanger" + size);
        for (const auto& build : hostedBuilds)
        {
            addRow ("peer/" + build + size, "peer/wendle_default" + size);
            addRow ("peer/" + build + size, "peer/tap_chorus_flanger" + size);
        }
    }

    for (const char* name : { "wendle_default", "tap_chorus_flanger" })
        for (const int blockSize : { 32, 512 })
            for (const int numInstances : instanceCounts)
            {
                const auto prefix = "instances/" + std::string (name) + "/" + std::to_string (blockSize) + "/";
                if (numInstances != 1)
                    addRow (prefix + std::to_string (numInstances), prefix + "1");
            }
}
