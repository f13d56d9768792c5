/*
 * Checks the plug-in's CLAP build, through ClapHost, against the JUCE processor it wraps and
 * against CLAP's rules. Sound tests run one test signal block by block through a CLAP instance and
 * through WendleAudioProcessor side by side in a Pair, and compare the results bit for bit.
 * runProcessor splits each block at the frame where an event is expected to apply, so every event
 * case writes its expected frame and clamped value into the case itself. Other tests cover the
 * descriptor and factory, parameter info, texts and flush, audio-port configurations, state round
 * trips and damaged states, lifecycle order, real-time call counts, and state access from one
 * thread while another processes.
 */
#include "ProcessorTestHelpers.h"
#include "RealtimeCallCounter.h"
#include "clap/ClapHost.h"
#include "formats/clap/AudioPortsConfig.h"
#include "state/FactoryPresets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
// Every sound test uses these values: 24 blocks of 512 frames, 12288 samples per channel at 48
// kHz.
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 512;
constexpr int numBlocks = 24;
// numParameters is also the first id that no parameter has, which the tests use as an unknown id.
constexpr clap_id numParameters = 11;

/** The parameters' CLAP ids, which are their places in the processor's order. */
namespace Id
{
// These ids are indexes into processor.getParameters(), which runProcessor and the params tests
// rely on.
constexpr clap_id mix = 0, feed = 1, depth = 2, freq = 3, phase = 4, lfomix = 5, waveshape = 6, time = 7, trim = 8,
                  onoff = 9, sheen = 10;
}

std::vector<std::vector<float>> testInput (int numChannels)
{
    std::vector<std::vector<float>> input;
    for (int channel = 0; channel < numChannels; ++channel)
        input.push_back (testSignal ((int) blockSize * numBlocks, sampleRate, 40u + (unsigned) channel));
    return input;
}

/** The first sample at which two signals differ, as text, or nothing where they are equal bit for bit. */
std::optional<std::string> firstDifference (const std::vector<std::vector<float>>& a,
                                            const std::vector<std::vector<float>>& b)
{
    if (a.size() != b.size())
        return "different channel counts";
    for (size_t channel = 0; channel < a.size(); ++channel)
        for (size_t i = 0; i < a[channel].size(); ++i)
            if (std::memcmp (&a[channel][i], &b[channel][i], sizeof (float)) != 0)
                return "channel " + std::to_string (channel) + ", sample " + std::to_string (i) + ": " +
                       std::to_string (a[channel][i]) + " against " + std::to_string (b[channel][i]);
    return std::nullopt;
}

/** An event the host sends, and what the plug-in is to make of it. */
struct HostEvent
{
    // block and time say where the host sends the event; time may lie past the block's end or
    // before an earlier event's frame.
    int block;
    uint32_t time;
    clap_id id;
    double value;
    /** The frame of the block from which it applies, and the plain value it sets; none when refused. */
    uint32_t appliesAt;
    std::optional<float> applied;
};

/** Runs the input through an activated CLAP instance block by block with the events. */
std::vector<std::vector<float>>
runClap (ClapHost& host, const std::vector<std::vector<float>>& input, const std::vector<HostEvent>& events)
{
    // output holds the whole run; in and out hold one block each, and out is sized once to
    // blockSize, so every process call gets blockSize frames.
    std::vector<std::vector<float>> output (input.size(), std::vector<float> (input[0].size()));
    std::vector<std::vector<float>> in (input.size()), out (input.size(), std::vector<float> (blockSize));
    for (int block = 0; block < numBlocks; ++block)
    {
        EventList list;
        // Events go into the list in the order the case gives them, not sorted by time, so an
        // out-of-order case reaches the plug-in as written.
        for (const auto& event : events)
            if (event.block == block)
                list.addValue (event.time, event.id, event.value);

        for (size_t channel = 0; channel < input.size(); ++channel)
            in[channel].assign (input[channel].begin() + block * (long) blockSize,
                                input[channel].begin() + (block + 1) * (long) blockSize);
        // No SentEvents is passed, so anything the plug-in sends is dropped.
        EXPECT_EQ (host.process (in, out, list), CLAP_PROCESS_CONTINUE);
        for (size_t channel = 0; channel < input.size(); ++channel)
            std::copy (out[channel].begin(), out[channel].end(), output[channel].begin() + block * (long) blockSize);
    }
    return output;
}

/** The same through the processor itself, each value set at the frame the plug-in is to apply it. */
std::vector<std::vector<float>> runProcessor (WendleAudioProcessor& processor,
                                              const std::vector<std::vector<float>>& input,
                                              const std::vector<HostEvent>& events)
{
    const auto numChannels = (int) input.size();
    // Copying input only sizes the result; processFrames overwrites every sample.
    std::vector<std::vector<float>> output (input);
    juce::AudioBuffer<float> buffer (numChannels, (int) blockSize);
    juce::MidiBuffer midi;
    const auto ids = processor.getParameters();

    // Runs frames [start, end) of the block as a separate processBlock call, so a value set
    // between two calls applies exactly from the split; an empty range is skipped.
    auto processFrames = [&] (int block, uint32_t start, uint32_t end)
    {
        if (start >= end)
            return;
        const auto first = block * (int) blockSize + (int) start;
        // piece uses buffer's own channel memory with a shorter length, so no audio buffer is
        // allocated per call; buffer holds blockSize frames, which bounds end.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, (int) (end - start));
        for (int channel = 0; channel < numChannels; ++channel)
            piece.copyFrom (channel, 0, input[(size_t) channel].data() + first, piece.getNumSamples());
        processor.processBlock (piece, midi);
        for (int channel = 0; channel < numChannels; ++channel)
            std::copy (piece.getReadPointer (channel),
                       piece.getReadPointer (channel) + piece.getNumSamples(),
                       output[(size_t) channel].begin() + first);
    };

    for (int block = 0; block < numBlocks; ++block)
    {
        uint32_t position = 0;
        for (const auto& event : events)
        {
            if (event.block != block || !event.applied)
                continue;
            // Frames up to the event's frame run with the old value first. Example from the
            // out-of-order case: depth applies at 300, so frames 0 to 299 run and position becomes
            // 300; freq also applies at 300, so its range is empty and it is set at once; frames
            // 300 to 511 then run with both values.
            processFrames (block, position, event.appliesAt);
            // max keeps position from moving back when an event's frame is earlier than one
            // already reached.
            position = std::max (position, event.appliesAt);
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (ids[(int) event.id]);
            // applied holds the plain value the plug-in is expected to end up with, converted to
            // the 0-to-1 range that setValueNotifyingHost takes; events without one were skipped
            // above.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (*event.applied));
        }
        // The rest of the block after the last event, or the whole block when it has none.
        processFrames (block, position, blockSize);
    }
    return output;
}

/** A CLAP instance and the processor, both at the given state, prepared alike. */
struct Pair
{
    explicit Pair (int numChannels, const juce::MemoryBlock& state = {})
    {
        if (numChannels == 1)
        {
            // Mono is selected before activate, since the audio-ports test shows that select is
            // refused while active.
            EXPECT_TRUE (audioPortsConfig().select (&clap.plugin(), 1));
        }
        // An empty block leaves both at their defaults; otherwise the same bytes go to the
        // processor and, as one stream, to the instance.
        if (!state.isEmpty())
        {
            processor.setStateInformation (state.getData(), (int) state.getSize());
            const auto* bytes = static_cast<const uint8_t*> (state.getData());
            EXPECT_TRUE (clap.loadState ({ bytes, bytes + state.getSize() }));
        }
        prepareProcessor (processor, numChannels, sampleRate, (int) blockSize);
        // Activated with a minimum of 1 and a maximum of blockSize frames, which runClap never
        // exceeds.
        EXPECT_TRUE (clap.plugin().activate (&clap.plugin(), sampleRate, 1, blockSize));
        EXPECT_TRUE (clap.plugin().start_processing (&clap.plugin()));
    }

    const clap_plugin_audio_ports_config_t& audioPortsConfig() const
    {
        return clap.extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    }

    ClapHost clap;
    WendleAudioProcessor processor;
};

juce::MemoryBlock factoryPresetState (int preset)
{
    // A new processor per call, so the state holds the preset alone and nothing left by earlier
    // use.
    WendleAudioProcessor processor;
    processor.loadFactoryPreset (preset);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* first = static_cast<const uint8_t*> (block.getData());
    return { first, first + block.getSize() };
}
} // namespace

TEST (ClapDescriptor, NamesThePluginAndItsFeatures)
{
    ASSERT_EQ (clapFactory().get_plugin_count (&clapFactory()), 1u);
    // Index 1 lies past the only plug-in, so the lookup must give null.
    EXPECT_EQ (clapFactory().get_plugin_descriptor (&clapFactory(), 1), nullptr);
    const auto& descriptor = *clapFactory().get_plugin_descriptor (&clapFactory(), 0);

    EXPECT_TRUE (clap_version_is_compatible (descriptor.clap_version));
    EXPECT_STREQ (descriptor.id, "audio.wendle.Wendle");
    EXPECT_STREQ (descriptor.name, "Wendle");
    EXPECT_STREQ (descriptor.vendor, "Wendle Audio");
    EXPECT_STREQ (descriptor.version, "1.0.0");
    EXPECT_STREQ (descriptor.url, "https://wendle.audio");
    EXPECT_GT (std::strlen (descriptor.description), 10u);

    std::vector<std::string> features;
    for (auto** feature = descriptor.features; *feature != nullptr; ++feature)
        features.emplace_back (*feature);
    // The features must match in exactly this order, with nothing extra.
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "chorus", "stereo", "mono" }));
}

TEST (ClapDescriptor, FactoryRefusesOtherIdsAndIncompatibleHosts)
{
    // A host struct with only its version set is enough for the factory's checks here.
    clap_host_t host {};
    host.clap_version = CLAP_VERSION;
    EXPECT_EQ (clapFactory().create_plugin (&clapFactory(), &host, "audio.wendle.Other"), nullptr);
    EXPECT_EQ (clapFactory().create_plugin (&clapFactory(), nullptr, "audio.wendle.Wendle"), nullptr);
    // A version with major number 0 fails CLAP's compatibility check, so the factory must refuse
    // this host.
    host.clap_version = { 0, 19, 0 };
    EXPECT_EQ (clapFactory().create_plugin (&clapFactory(), &host, "audio.wendle.Wendle"), nullptr);
    // Only the plug-in factory id is answered; another factory id gets null.
    EXPECT_EQ (clapEntry().get_factory ("clap.other-factory"), nullptr);
}

TEST (ClapParams, DescribeEveryParameterAsTheProcessorDoes)
{
    ClapHost host;
    WendleAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Both counts must be eleven, so the loop covers every parameter once on each side.
    ASSERT_EQ (host.params().count (&host.plugin()), numParameters);
    ASSERT_EQ ((clap_id) parameters.size(), numParameters);

    for (clap_id index = 0; index < numParameters; ++index)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) index]);
        SCOPED_TRACE (parameter->getParameterID());
        clap_param_info_t info {};
        ASSERT_TRUE (host.params().get_info (&host.plugin(), index, &info));
        EXPECT_EQ (info.id, index);
        EXPECT_EQ (std::string (info.name), parameter->getName (100).toStdString());
        // min, max and default are in the processor's plain units; the default is its normalised
        // default converted back through the range.
        EXPECT_EQ (info.min_value, parameter->getNormalisableRange().start);
        EXPECT_EQ (info.max_value, parameter->getNormalisableRange().end);
        EXPECT_EQ (info.default_value, parameter->convertFrom0to1 (parameter->getDefaultValue()));
        EXPECT_EQ (host.value (index), info.default_value);

        // Choice and bool parameters take whole values only, and only those must be flagged
        // stepped.
        const bool whole = dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr ||
                           dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, whole);
        EXPECT_EQ (info.flags & (CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_BYPASS), 0u);
    }

    clap_param_info_t info {};
    // The id just past the last and CLAP_INVALID_ID must both be refused.
    EXPECT_FALSE (host.params().get_info (&host.plugin(), numParameters, &info));
    double value = 0.0;
    EXPECT_FALSE (host.params().get_value (&host.plugin(), numParameters, &value));
    EXPECT_FALSE (host.params().get_value (&host.plugin(), CLAP_INVALID_ID, &value));
}

TEST (ClapParams, TextsAreThePluginsOwnBothWays)
{
    ClapHost host;
    WendleAudioProcessor processor;
    struct Case
    {
        clap_id id;
        double value;
        std::string text;
    };
    // Each case is checked both ways: the plug-in's text for the value must equal the processor's
    // own text, and that text must parse back to the same value.
    const Case cases[] = {
        { Id::depth, 3.0, "3.00" },         { Id::trim, -12.0, "-12.00" }, { Id::freq, 0.25, "0.25" },
        { Id::waveshape, 1.0, "Triangle" }, { Id::time, 2.0, "Long" },     { Id::onoff, 1.0, "On" },
        { Id::sheen, 0.0, "Off" },          { Id::mix, 100.0, "100.00" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[(int) c.id]);
        EXPECT_EQ (host.text (c.id, c.value), c.text);
        EXPECT_EQ (c.text, parameter->getText (parameter->convertTo0to1 ((float) c.value), 100).toStdString());

        double parsed = -1.0;
        ASSERT_TRUE (host.params().text_to_value (&host.plugin(), c.id, c.text.c_str(), &parsed));
        EXPECT_EQ (parsed, c.value);
    }

    // Texts a user types: other case, a unit, out of range (clamped); and ones that mean nothing.
    double parsed = -1.0;
    // "random" in lower case still parses, to choice index 2; "4.5 ms" parses with its unit
    // ignored; "250" on mix is clamped to its maximum of 100.
    EXPECT_TRUE (host.params().text_to_value (&host.plugin(), Id::waveshape, "random", &parsed));
    EXPECT_EQ (parsed, 2.0);
    EXPECT_TRUE (host.params().text_to_value (&host.plugin(), Id::depth, "4.5 ms", &parsed));
    EXPECT_DOUBLE_EQ (parsed, 4.5);
    EXPECT_TRUE (host.params().text_to_value (&host.plugin(), Id::mix, "250", &parsed));
    EXPECT_EQ (parsed, 100.0);
    // parsed is reset so the last check shows that none of the refused parses below wrote to it.
    parsed = -1.0;
    for (const char* nonsense : { "", "banana", "Wobble" })
        EXPECT_FALSE (host.params().text_to_value (&host.plugin(), Id::waveshape, nonsense, &parsed)) << nonsense;
    EXPECT_FALSE (host.params().text_to_value (&host.plugin(), Id::depth, nullptr, &parsed));
    EXPECT_FALSE (host.params().text_to_value (&host.plugin(), numParameters, "1.00", &parsed));
    EXPECT_EQ (parsed, -1.0);

    char display[8] = "x";
    EXPECT_FALSE (host.params().value_to_text (&host.plugin(), numParameters, 1.0, display, sizeof (display)));
    // A NaN value and a zero-size buffer are refused just like an unknown id.
    EXPECT_FALSE (host.params().value_to_text (&host.plugin(), Id::depth, std::nan (""), display, sizeof (display)));
    EXPECT_FALSE (host.params().value_to_text (&host.plugin(), Id::depth, 1.0, display, 0));
    // A short buffer gets as much as fits, ended.
    ASSERT_TRUE (host.params().value_to_text (&host.plugin(), Id::waveshape, 1.0, display, 4));
    EXPECT_EQ (std::string (display), "Tri");
}

TEST (ClapParams, FlushTakesValuesClampedAndRefusesWhatIsNoValue)
{
    ClapHost host;
    struct Case
    {
        clap_id id;
        double sent, expected;
    };
    // Expected values are what the plug-in keeps: depth 3.333 becomes 3.33 and trim -12.004
    // becomes -12.0; mix 500 and time 7 are held at their maximums and feed -3 at its minimum;
    // waveshape 1.6, sheen 0.7 and onoff 0.2 round to the nearest whole value.
    const Case cases[] = {
        { Id::depth, 3.333, 3.33 },  { Id::trim, -12.004, -12.0 }, { Id::mix, 500.0, 100.0 }, { Id::feed, -3.0, 0.0 },
        { Id::waveshape, 1.6, 2.0 }, { Id::time, 7.0, 2.0 },       { Id::sheen, 0.7, 1.0 },   { Id::onoff, 0.2, 0.0 },
    };
    for (const auto& c : cases)
    {
        host.flushValues ({ { c.id, c.sent } });
        // The tolerance allows for values such as 3.33 that are not exact in binary.
        EXPECT_NEAR (host.value (c.id), c.expected, 1.0e-5) << "parameter " << c.id << " sent " << c.sent;
    }

    // Not finite, or no such parameter: nothing changes.
    const auto depthBefore = host.value (Id::depth);
    // One flush carries a NaN, the first id past the last and CLAP_INVALID_ID; a second carries
    // infinity; depth must come out as before.
    host.flushValues (
        { { Id::depth, std::numeric_limits<double>::quiet_NaN() }, { numParameters, 1.0 }, { CLAP_INVALID_ID, 1.0 } });
    host.flushValues ({ { Id::depth, std::numeric_limits<double>::infinity() } });
    EXPECT_EQ (host.value (Id::depth), depthBefore);

    // The host's own changes are not sent back to it.
    EXPECT_EQ (host.flushRequests, 0);
}

// The test parameter is the channel count, 1 or 2, named Mono and Stereo by the instantiation
// below.
class ClapSound : public testing::TestWithParam<int>
{
};

TEST_P (ClapSound, EqualsTheProcessorAtDefaultAndAtEveryFactoryPreset)
{
    const auto numChannels = GetParam();
    const auto input = testInput (numChannels);
    // The loop runs from 0 to numPresets inclusive: 0 stands for the default state, and each other
    // number for the factory preset of that number.
    for (int preset = 0; preset <= FactoryPresets::numPresets; ++preset)
    {
        SCOPED_TRACE ("factory preset " + std::to_string (preset) + " (0: default)");
        // A new Pair per preset, so no earlier preset's audio is still in the delay lines.
        Pair pair (numChannels, preset == 0 ? juce::MemoryBlock() : factoryPresetState (preset));
        const auto expected = runProcessor (pair.processor, input, {});
        const auto actual = runClap (pair.clap, input, {});
        EXPECT_EQ (firstDifference (actual, expected), std::nullopt);
    }
}

TEST_P (ClapSound, EventsTakeEffectAtTheirSampleTime)
{
    const auto numChannels = GetParam();
    // A NaN value is sent to show it is refused: its case has no applied value, so runProcessor
    // skips it.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<HostEvent> events;
    };
    // Fields are block, frame sent, id, value sent, frame applied at and value applied. Out of
    // order: freq sent at 100 after depth at 300 applies at 300. Past the end: frame 900 of a
    // 512-frame block applies at 512. Clamped: mix 1000 applies as 100, lfomix -50 as 0, sheen 0.7
    // as 1.
    const Case cases[] = {
        { "inside blocks",
          { { 2, 100, Id::depth, 7.5, 100, 7.5f },
            { 2, 100, Id::mix, 80.0, 100, 80.0f },
            { 3, 257, Id::waveshape, 1.0, 257, 1.0f },
            { 4, 33, Id::trim, -6.0, 33, -6.0f },
            { 4, 511, Id::feed, 40.0, 511, 40.0f },
            { 6, 0, Id::time, 2.0, 0, 2.0f },
            { 7, 300, Id::sheen, 1.0, 300, 1.0f },
            { 9, 128, Id::onoff, 0.0, 128, 0.0f },
            { 10, 129, Id::onoff, 1.0, 129, 1.0f } } },
        { "out of time order: a late one applies where the previous did",
          { { 2, 300, Id::depth, 6.0, 300, 6.0f }, { 2, 100, Id::freq, 3.0, 300, 3.0f } } },
        { "past the end of the block: applies at its end", { { 2, 900, Id::phase, 90.0, blockSize, 90.0f } } },
        { "not finite, out of range, unknown",
          { { 2, 50, Id::mix, nan, 0, std::nullopt },
            { 2, 60, Id::mix, 1000.0, 60, 100.0f },
            { 2, 70, numParameters, 1.0, 0, std::nullopt },
            { 3, 10, Id::lfomix, -50.0, 10, 0.0f },
            { 3, 20, Id::sheen, 0.7, 20, 1.0f } } },
    };

    const auto input = testInput (numChannels);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Pair pair (numChannels);
        // A depth that sweeps and some feedback, so that every change is heard.
        pair.clap.flushValues ({ { Id::feed, 20.0 }, { Id::lfomix, 30.0 } });
        setParameter (pair.processor, "feed", 20.0f);
        setParameter (pair.processor, "lfomix", 30.0f);

        const auto expected = runProcessor (pair.processor, input, c.events);
        const auto actual = runClap (pair.clap, input, c.events);
        EXPECT_EQ (firstDifference (actual, expected), std::nullopt);
    }
}

TEST_P (ClapSound, EventsRepeatingTheSettingsLeaveTheSoundBitForBit)
{
    // Splitting the block at events must not change the sound where nothing changes.
    const auto numChannels = GetParam();
    const auto input = testInput (numChannels);
    Pair pair (numChannels, factoryPresetState (8));
    std::vector<HostEvent> events;
    // Blocks 1, 4, 7 and so on up to 22 get events at frames 1, 100, 101 and 333 for ids time %
    // 11, which gives feed twice, then depth and freq, each sent its current value. The processor
    // side runs with no events, so any effect of the splits themselves shows as a difference.
    for (int block = 1; block < numBlocks; block += 3)
        for (uint32_t time : { 1u, 100u, 101u, 333u })
            events.push_back ({ block, time, time % numParameters, pair.clap.value (time % numParameters), 0, {} });

    const auto expected = runProcessor (pair.processor, input, {});
    const auto actual = runClap (pair.clap, input, events);
    EXPECT_EQ (firstDifference (actual, expected), std::nullopt);
}

// A host's reset (after a seek) clears what earlier audio left in the delay
// lines, the feedback and the oscillators: the sound is a fresh instance's.
TEST_P (ClapSound, AfterResetItSoundsAsAFreshInstance)
{
    const auto numChannels = GetParam();
    const auto input = testInput (numChannels);
    // Three instances at the same preset: one heard fresh, one run twice without a reset, one run,
    // reset, and run again.
    Pair fresh (numChannels, factoryPresetState (8)), used (numChannels, factoryPresetState (8)),
        reset (numChannels, factoryPresetState (8));
    const auto freshSound = runClap (fresh.clap, input, {});
    runClap (used.clap, input, {});
    runClap (reset.clap, input, {});
    reset.clap.plugin().reset (&reset.clap.plugin());

    // The used instance must sound different from the fresh one; otherwise this test could not
    // tell a reset from no reset.
    EXPECT_NE (runClap (used.clap, input, {}), freshSound) << "without a reset, earlier audio is heard";
    EXPECT_EQ (firstDifference (runClap (reset.clap, input, {}), freshSound), std::nullopt);
}

// Names the instantiations so that failures read as Mono or Stereo.
INSTANTIATE_TEST_SUITE_P (Channels,
                          ClapSound,
                          testing::Values (1, 2),
                          [] (const auto& info) { return info.param == 1 ? "Mono" : "Stereo"; });

TEST (ClapAudioPorts, StereoByDefaultAndMonoWhenTheHostPicksIt)
{
    ClapHost host;
    const auto& ports = host.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    const auto& configs = host.extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);

    // Checks the single main port in one direction and returns its channel count; the port type
    // must agree with that count, and in_place_pair equal to the port's own id.
    auto portChannels = [&] (bool isInput)
    {
        clap_audio_port_info_t info {};
        EXPECT_EQ (ports.count (&host.plugin(), isInput), 1u);
        EXPECT_TRUE (ports.get (&host.plugin(), 0, isInput, &info));
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        EXPECT_EQ (info.in_place_pair, info.id);
        EXPECT_STREQ (info.port_type, info.channel_count == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO);
        return info.channel_count;
    };
    EXPECT_EQ (portChannels (true), 2u);
    EXPECT_EQ (portChannels (false), 2u);

    // Config 0 is stereo and config 1 mono, each with equal input and output counts; index 2 does
    // not exist.
    ASSERT_EQ (configs.count (&host.plugin()), 2u);
    for (uint32_t index = 0; index < 2; ++index)
    {
        clap_audio_ports_config_t config {};
        ASSERT_TRUE (configs.get (&host.plugin(), index, &config));
        EXPECT_EQ (config.id, index);
        EXPECT_EQ (config.main_input_channel_count, index == 0 ? 2u : 1u);
        EXPECT_EQ (config.main_output_channel_count, config.main_input_channel_count);
    }
    clap_audio_ports_config_t config {};
    EXPECT_FALSE (configs.get (&host.plugin(), 2, &config));

    EXPECT_TRUE (configs.select (&host.plugin(), 1));
    EXPECT_EQ (portChannels (true), 1u);
    EXPECT_EQ (portChannels (false), 1u);
    // Selecting a config that does not exist fails and leaves mono in place.
    EXPECT_FALSE (configs.select (&host.plugin(), 2));
    EXPECT_EQ (portChannels (false), 1u);

    // Not while active.
    ASSERT_TRUE (host.plugin().activate (&host.plugin(), sampleRate, 1, blockSize));
    EXPECT_FALSE (configs.select (&host.plugin(), 0));
    EXPECT_EQ (portChannels (false), 1u);
    host.plugin().deactivate (&host.plugin());
    // After deactivate the same select succeeds and the ports are stereo again.
    EXPECT_TRUE (configs.select (&host.plugin(), 0));
    EXPECT_EQ (portChannels (false), 2u);
}

TEST (ClapState, IsTheHostStateOfEveryFormatAndRoundTrips)
{
    // A state the processor saved, as VST3 and LV2 keep it, restores here and saves the same bytes.
    const auto state = factoryPresetState (5);
    ClapHost host;
    // A chunk size of 7 makes the plug-in read the state in many short pieces; the single load
    // must ask the host for exactly one value rescan.
    ASSERT_TRUE (host.loadState (bytesOf (state), 7));
    EXPECT_EQ (host.valueRescans, 1);
    // The instance must save exactly the processor's bytes, not merely equivalent settings.
    EXPECT_EQ (host.saveState(), bytesOf (state));

    // Settings made through the host come back in a new instance.
    host.flushValues ({ { Id::depth, 6.66 }, { Id::waveshape, 2.0 }, { Id::sheen, 1.0 }, { Id::trim, -3.5 } });
    const auto saved = host.saveState();
    ASSERT_TRUE (saved);
    ClapHost restored;
    ASSERT_TRUE (restored.loadState (*saved));
    for (clap_id id = 0; id < numParameters; ++id)
        EXPECT_EQ (restored.value (id), host.value (id)) << "parameter " << id;

    WendleAudioProcessor processor;
    // The processor reads the bytes the instance saved, so the state is shared in both directions.
    processor.setStateInformation (saved->data(), (int) saved->size());
    EXPECT_FLOAT_EQ (parameterValue (processor, "depth"), 6.66f);
    EXPECT_EQ (parameterValue (processor, "waveshape"), 2.0f);
}

TEST (ClapState, DamagedStatesAreRefusedAndChangeNothing)
{
    ClapHost host;
    // Non-default values make before differ from a fresh instance's state, so a refused load that
    // reset the instance would be noticed.
    host.flushValues ({ { Id::mix, 12.0 }, { Id::time, 1.0 } });
    const auto before = host.saveState();
    ASSERT_TRUE (before);

    auto good = *before;
    auto bigEndianMagic = good;
    // Reversing the first four bytes turns the magic number's byte order around.
    std::reverse (bigEndianMagic.begin(), bigEndianMagic.begin() + 4);
    auto zeroLength = good;
    // Bytes 4 to 7 are the length field, set to zero here.
    std::fill (zeroLength.begin() + 4, zeroLength.begin() + 8, 0);
    const std::string otherRoot = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Other/>";
    // otherDocument is an 8-byte header, an XML document with another root element and a
    // terminating zero; the first four header bytes come from header[], the fifth holds the
    // document's length, and bytes 5 to 7 stay zero.
    std::vector<uint8_t> otherDocument (8 + otherRoot.size() + 1, 0);
    const uint8_t header[] = { 0x56, 0x43, 0x32, 0x21, (uint8_t) otherRoot.size() };
    std::memcpy (otherDocument.data(), header, sizeof (header));
    std::memcpy (otherDocument.data() + 8, otherRoot.data(), otherRoot.size());

    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        { "empty", {} },
        { "the header alone", { good.begin(), good.begin() + 8 } },
        { "magic number in big-endian order", bigEndianMagic },
        { "length field of zero", zeroLength },
        { "cut short inside the XML", { good.begin(), good.begin() + (long) good.size() / 2 } },
        { "another root element", otherDocument },
        { "far too long", std::vector<uint8_t> ((1 << 20) + 1, 'x') },
    };
    for (const auto& [name, bytes] : cases)
    {
        // Each bad state must be refused and leave the saved state byte for byte as before.
        EXPECT_FALSE (host.loadState (bytes)) << name;
        EXPECT_EQ (host.saveState(), before) << name;
    }
    // No refused load may have asked the host for a rescan.
    EXPECT_EQ (host.valueRescans, 0);

    // Streams that fail.
    const auto& state = host.extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    // A read returning -1 reports a stream error, as does a write returning -1; these and a null
    // stream must all be refused without changing the state.
    const clap_istream_t failingInput { nullptr,
                                        [] (const clap_istream_t*, void*, uint64_t) -> int64_t { return -1; } };
    EXPECT_FALSE (state.load (&host.plugin(), &failingInput));
    const clap_ostream_t failingOutput { nullptr,
                                         [] (const clap_ostream_t*, const void*, uint64_t) -> int64_t { return -1; } };
    EXPECT_FALSE (state.save (&host.plugin(), &failingOutput));
    EXPECT_FALSE (state.load (&host.plugin(), nullptr));
    EXPECT_EQ (host.saveState(), before);
}

TEST (ClapLifecycle, CallsOutOfOrderAreRefused)
{
    ClapHost host;
    const auto& plugin = host.plugin();
    // 64 frames of 0.5 on two channels, matching the default stereo ports.
    std::vector<std::vector<float>> in (2, std::vector<float> (64, 0.5f)), out (2, std::vector<float> (64));

    EXPECT_EQ (host.process (in, out, {}), CLAP_PROCESS_ERROR) << "process before activate";
    EXPECT_FALSE (plugin.start_processing (&plugin)) << "start_processing before activate";

    // Sample rates of zero, a negative rate, NaN and 1e9 are each refused, as are a maximum of 0
    // frames and a minimum of 600 above a maximum of 512.
    for (const double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), 1.0e9 })
        EXPECT_FALSE (plugin.activate (&plugin, rate, 1, 512)) << rate;
    EXPECT_FALSE (plugin.activate (&plugin, sampleRate, 1, 0));
    EXPECT_FALSE (plugin.activate (&plugin, sampleRate, 600, 512));

    ASSERT_TRUE (plugin.activate (&plugin, sampleRate, 1, 64));
    // A second activate while already active is refused, even with another rate.
    EXPECT_FALSE (plugin.activate (&plugin, 96000.0, 1, 64)) << "a second activate";
    EXPECT_TRUE (plugin.start_processing (&plugin));
    EXPECT_EQ (host.process (in, out, {}), CLAP_PROCESS_CONTINUE);

    // Buffers that do not match the ports.
    std::vector<std::vector<float>> mono (1, std::vector<float> (64));
    // One channel per side does not match the stereo ports.
    EXPECT_EQ (host.process (mono, mono, {}), CLAP_PROCESS_ERROR);
    clap_process_t data {};
    data.frames_count = 64;
    EXPECT_EQ (plugin.process (&plugin, &data), CLAP_PROCESS_ERROR) << "no audio ports";
    // A port that claims 2 channels but has neither 32-bit nor 64-bit pointers.
    clap_audio_buffer_t noChannels { nullptr, nullptr, 2, 0, 0 };
    data.audio_inputs = data.audio_outputs = &noChannels;
    data.audio_inputs_count = data.audio_outputs_count = 1;
    EXPECT_EQ (plugin.process (&plugin, &data), CLAP_PROCESS_ERROR) << "no 32-bit buffers";
    EXPECT_EQ (plugin.process (&plugin, nullptr), CLAP_PROCESS_ERROR);

    // A block of no frames still takes its events.
    std::vector<std::vector<float>> empty (2);
    EventList events;
    events.addValue (0, Id::mix, 25.0);
    events.addValue (5, Id::depth, 1.0);
    // empty holds two channels of zero length, so frames_count is 0; both events must still set
    // their values.
    EXPECT_EQ (host.process (empty, empty, events), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (host.value (Id::mix), 25.0);
    EXPECT_EQ (host.value (Id::depth), 1.0);

    // A block longer than announced is processed all the same.
    std::vector<std::vector<float>> longIn (2, std::vector<float> (1000, 0.25f)),
        longOut (2, std::vector<float> (1000));
    // 1000 frames, more than the 64 announced to activate, must still process and give finite
    // samples.
    EXPECT_EQ (host.process (longIn, longOut, {}), CLAP_PROCESS_CONTINUE);
    for (const auto& channel : longOut)
        for (const auto sample : channel)
            ASSERT_TRUE (std::isfinite (sample));

    plugin.stop_processing (&plugin);
    plugin.deactivate (&plugin);
    EXPECT_EQ (host.process (in, out, {}), CLAP_PROCESS_ERROR) << "process after deactivate";
    // Activating again after deactivate, with another rate and other frame limits, must succeed.
    EXPECT_TRUE (plugin.activate (&plugin, 96000.0, 32, 128)) << "activate again";
    plugin.deactivate (&plugin);

    EXPECT_EQ (plugin.get_extension (&plugin, "clap.no-such-extension"), nullptr);
    // Unknown and null extension ids both give null.
    EXPECT_EQ (plugin.get_extension (&plugin, nullptr), nullptr);
}

// Events for every parameter in every block, and a reset: no allocation,
// lock or write on the audio thread.
TEST (ClapLifecycle, ProcessAndResetNeitherAllocateNorLockNorWrite)
{
    if (!RealtimeCallCounter::isAvailable())
        GTEST_SKIP() << "calls are not counted in this build";

    ClapHost host;
    ASSERT_TRUE (host.plugin().activate (&host.plugin(), sampleRate, 1, blockSize));
    ASSERT_TRUE (host.plugin().start_processing (&host.plugin()));
    // Both channels get the same first-channel signal below.
    auto input = testInput (2);
    std::vector<std::vector<float>> in (2, std::vector<float> (blockSize)), out (2, std::vector<float> (blockSize));
    for (auto& channel : in)
        std::copy (input[0].begin(), input[0].begin() + blockSize, channel.begin());

    // Two sets of values for every parameter, taken in turn, so each block changes all of them.
    EventList events[2];
    for (clap_id id = 0; id < numParameters; ++id)
    {
        // Each parameter's event sits at frame id * 40, so the eleven land between 0 and 400
        // inside 512 frames; onoff alternates 1 and 0, and the others alternate 0.5 + id and 1.5 +
        // id, which the plug-in may clamp to range.
        events[0].addValue (id * 40, id, id == Id::onoff ? 1.0 : 0.5 + id);
        events[1].addValue (id * 40, id, id == Id::onoff ? 0.0 : 1.5 + id);
    }
    SentEvents sent;
    // Each list runs once through ClapHost::process before counting starts.
    host.process (in, out, events[0], &sent);
    host.process (in, out, events[1], &sent);

    // The check sees the plug-in's allocations: saving a state allocates.
    {
        // Shows the counter sees the plug-in's allocations: a state save allocates, so a count of
        // zero would mean the counter sees nothing.
        const AllocationCounter::Scope scope;
        host.saveState();
        ASSERT_GT (scope.count(), 0);
    }

    // The process data is built by hand outside the counted scope, because ClapHost::process
    // builds pointer vectors on each call, which would count as allocations.
    std::vector<float*> inputs { in[0].data(), in[1].data() }, outputs { out[0].data(), out[1].data() };
    clap_audio_buffer_t inputBuffer { inputs.data(), nullptr, 2, 0, 0 };
    clap_audio_buffer_t outputBuffer { outputs.data(), nullptr, 2, 0, 0 };
    clap_process_t data {};
    data.frames_count = blockSize;
    data.audio_inputs = &inputBuffer;
    data.audio_outputs = &outputBuffer;
    data.audio_inputs_count = data.audio_outputs_count = 1;
    data.out_events = sent.output();

    const RealtimeCallCounter::Scope scope;
    for (int block = 0; block < 20; ++block)
    {
        data.in_events = events[block % 2].input();
        EXPECT_EQ (host.plugin().process (&host.plugin(), &data), CLAP_PROCESS_CONTINUE);
        // The reset follows block 10's process call inside the counted scope, so it is checked
        // too.
        if (block == 10)
            host.plugin().reset (&host.plugin());
    }
    // Every count must equal that of a default-built Counts.
    EXPECT_EQ (scope.counts(), RealtimeCallCounter::Counts {});
    // The last block, 19, used events[1], which sets depth, id 2, to 1.5 + 2 = 3.5.
    EXPECT_EQ (host.value (Id::depth), 1.5 + Id::depth);
}

TEST (ClapThreads, StateAndValuesOnTheMainThreadWhileTheAudioThreadProcesses)
{
    ClapHost host;
    // At most 256 frames, the block size the audio thread uses.
    ASSERT_TRUE (host.plugin().activate (&host.plugin(), sampleRate, 1, 256));

    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            // start_processing is called on the thread that processes, where CLAP places it.
            host.plugin().start_processing (&host.plugin());
            auto input = testInput (2);
            std::vector<std::vector<float>> in (2, std::vector<float> (256)), out (2, std::vector<float> (256));
            // The thread runs until stop is set and at least 50 blocks are done, so the
            // block-count check holds however fast the main thread finishes.
            for (int block = 0; !stop || block < 50; ++block)
            {
                // block % 40 picks one of forty 256-frame slices, 10240 samples, which fits in the
                // 12288 the test input holds.
                for (size_t channel = 0; channel < 2; ++channel)
                    std::copy (input[channel].begin() + (block % 40) * 256,
                               input[channel].begin() + (block % 40 + 1) * 256,
                               in[channel].begin());
                EventList events;
                // Event frames move through the block with block * 7 and block * 13 modulo 256;
                // depth cycles 0 to 9 and mix 0 to 99.
                events.addValue ((uint32_t) (block * 7) % 256, Id::depth, (block % 10) * 1.0);
                events.addValue ((uint32_t) (block * 13) % 256, Id::mix, (block % 100) * 1.0);
                // A bad status is folded into finite, which the main thread checks after join.
                if (host.process (in, out, events) != CLAP_PROCESS_CONTINUE)
                    finite = false;
                for (const auto& channel : out)
                    for (const auto sample : channel)
                        if (!std::isfinite (sample))
                            finite = false;
                ++blocks;
            }
            host.plugin().stop_processing (&host.plugin());
        });

    // The host's main thread meanwhile: presets restored as states, states
    // saved, values and texts read.
    for (int round = 0; round < 40; ++round)
    {
        // Presets 1 to numPresets are taken in turn.
        const auto preset = 1 + round % FactoryPresets::numPresets;
        EXPECT_TRUE (host.loadState (bytesOf (factoryPresetState (preset))));
        EXPECT_TRUE (host.saveState());
        for (clap_id id = 0; id < numParameters; ++id)
            EXPECT_NE (host.text (id, host.value (id)), "(none)");
    }
    stop = true;
    audio.join();
    EXPECT_TRUE (finite);
    EXPECT_GE (blocks.load(), 50);

    // Everything in place afterwards: a state restores and saves as itself.
    const auto state = bytesOf (factoryPresetState (3));
    // After the threads stop, preset 3's bytes must load and save back unchanged.
    ASSERT_TRUE (host.loadState (state));
    EXPECT_EQ (host.saveState(), state);
    host.plugin().deactivate (&host.plugin());
}
