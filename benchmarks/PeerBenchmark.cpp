#include "BenchmarkTable.h"
#include "BlockFeed.h"
#include "ProcessorTestHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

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
    return format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
}

/** Times processBlock on stereo white noise at 48 kHz in 512-sample blocks. */
void hostedCost (benchmark::State& state, juce::AudioProcessor& processor)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const int numChannels = juce::jmax (2, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::MidiBuffer midi;

    // Two seconds untimed first, past the start-up glides.
    BlockFeed::timeBlocks (state,
                           BlockFeed::whiteNoise (numChannels, sampleRate, blockSize),
                           blockSize,
                           2 * (int) sampleRate / blockSize,
                           [&] (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); });
}

void wendle (benchmark::State& state, bool randomSheenFeedback)
{
    WendleAudioProcessor processor;
    prepareProcessor (processor, 2, sampleRate, blockSize);
    if (randomSheenFeedback)
    {
        setParameter (processor, "waveshape", 2.0f);
        setParameter (processor, "sheen", 1.0f);
        setParameter (processor, "feed", 50.0f);
    }
    hostedCost (state, processor);
}
} // namespace

void BenchmarkTable::registerPeers()
{
    benchmark::RegisterBenchmark ("peer/wendle_default", wendle, false);
    benchmark::RegisterBenchmark ("peer/wendle_random_sheen_feedback", wendle, true);

    for (const auto& peer : peers)
    {
        std::shared_ptr<juce::AudioPluginInstance> instance = load (peer);
        if (instance == nullptr)
        {
            std::printf ("Skipping %s: not installed (Debian package %s; see scripts/setup-benchmarks.sh)\n",
                         peer.name,
                         peer.package);
            continue;
        }

        const std::string name = std::string ("peer/") + peer.name;
        benchmark::RegisterBenchmark (name.c_str(),
                                      [instance] (benchmark::State& state) { hostedCost (state, *instance); });
    }

    addRow ("peer/wendle_default", "peer/tap_chorus_flanger");
    addRow ("peer/wendle_default", "peer/gx_chorus_stereo");
    addRow ("peer/wendle_default", "peer/calf_multichorus");
    addRow ("peer/wendle_random_sheen_feedback", "peer/gx_chorus_stereo");
    addRow ("peer/wendle_random_sheen_feedback", "peer/tap_chorus_flanger");
}
