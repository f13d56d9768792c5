/*
 * Loads the built plug-in through the framework's VST3 and LV2 hosting classes and checks, for
 * each format this build makes, that what a host sees matches the processor used directly: its
 * description, parameters and their texts, bus layouts, audio bit for bit, bypass and state round
 * trips. Each test is parameterised by Format. HostedPlugin::load fills the shared description
 * member and returns a fresh instance, parameter finds a hosted parameter by its display name, and
 * processHosted runs stereo input through an instance block by block. Every test that processes
 * audio first calls setPlayConfigDetails and prepareToPlay, and calls releaseResources once it is
 * done.
 */
#include "ParameterTable.h"
#include "ProcessorTestHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
// processHosted moves whole blocks of this size, so every input made here must be a whole number
// of blocks; stereoInput uses 100 of them.
constexpr int blockSize = 512;

enum class Format
{
    vst3,
    lv2
};

// Names each instantiation, so a test reads as Formats/HostedPlugin.Name/VST3 rather than ending
// in an index.
std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "VST3" : "LV2";
}

/** What a host shows for a value: the VST3 wrapper passes on the plug-in's
    own texts, while LV2 carries none for numbers and the host prints the number.
*/
juce::String hostedText (const ParameterDescription& description, Format format, float value)
{
    // For an LV2 float parameter the expected text is the bare number as juce::String prints it.
    // Choice and boolean parameters still go through the table's own textOf.
    if (format == Format::lv2 && description.isFloat())
        return juce::String (value);
    return description.textOf (value);
}

/** Where the plug-in under test lives; the package test points this at an unpacked package. */
juce::String lv2Bundle()
{
    // When the variable is set it replaces the compiled bundle path. When it is unset, the path
    // the build baked in is used.
    if (const char* overridden = std::getenv ("WENDLE_TEST_LV2_BUNDLE"))
        return overridden;
    return WENDLE_LV2_BUNDLE;
}

/** Loads the built plug-in through the framework's hosting code, as a host does. */
class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    // Returns null when no description is found, so every test asserts non-null before it uses the
    // instance.
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::OwnedArray<juce::PluginDescription> descriptions;

        if (GetParam() == Format::vst3)
        {
            vst3.findAllTypesForFile (descriptions, WENDLE_VST3_BUNDLE);
        }
        else
        {
            // The LV2 host searches directories, so the bundle's parent directory is searched,
            // without recursing into subdirectories.
            const juce::File bundle (lv2Bundle());
            const auto found =
                lv2.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false);
            // The URI must be among those the search found before it can be described by URI. On
            // failure the message lists every URI that was found.
            EXPECT_TRUE (found.contains (WENDLE_LV2_URI)) << found.joinIntoString (", ");
            lv2.findAllTypesForFile (descriptions, WENDLE_LV2_URI);
        }

        if (descriptions.isEmpty())
            return nullptr;

        // Keeps the first description so that tests can check its name, maker and version after
        // loading.
        description = *descriptions[0];
        juce::String error;
        // The cast gives both arms of the conditional the common type AudioPluginFormat&, so one
        // call creates the instance for either format.
        auto& format = GetParam() == Format::vst3 ? static_cast<juce::AudioPluginFormat&> (vst3) : lv2;
        auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
        // Any error text is reported, even when an instance came back anyway.
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    /** The host's parameter for an ID: the framework's hosts name LV2
        parameters by URI and list them in URI order, so look them up by name.
    */
    static juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& plugin, const char* id)
    {
        // Returns the first hosted parameter whose name, cut to 100 characters, equals the table's
        // name for id. Returns null if no name matches.
        for (auto* candidate : plugin.getParameters())
            if (candidate->getName (100) == parameterDescription (id).name)
                return candidate;
        return nullptr;
    }

    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
    juce::PluginDescription description;
};

std::vector<std::vector<float>> processHosted (juce::AudioPluginInstance& plugin,
                                               const std::vector<std::vector<float>>& input)
{
    // The output starts as a copy of the input, so it already has the right channel count and
    // length to be overwritten.
    std::vector<std::vector<float>> output (input);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Each pass copies one block in, processes it in place with an empty MIDI buffer, and copies
    // it out at the same offset. A trailing partial block would read past the input.
    for (size_t start = 0; start < input[0].size(); start += blockSize)
    {
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, input[(size_t) channel].data() + start, blockSize);
        plugin.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            std::copy (buffer.getReadPointer (channel),
                       buffer.getReadPointer (channel) + blockSize,
                       output[(size_t) channel].begin() + (long) start);
    }
    return output;
}

std::vector<std::vector<float>> stereoInput()
{
    // Two channels of blockSize * 100 = 51200 samples each, built with different last arguments.
    return { testSignal (blockSize * 100, sampleRate, 11), testSignal (blockSize * 100, sampleRate, 12) };
}
} // namespace

TEST_P (HostedPlugin, AnswersLikeTheProcessor)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (description.name, "Wendle");
    EXPECT_EQ (description.manufacturerName, "Wendle Audio");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);

    // Whether a version is checked, and how many programs are expected, depends on the format.
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (description.version, "1.0.0");

        // The VST3 wrapper publishes a program list only for more than one program.
        EXPECT_EQ (plugin->getNumPrograms(), 0);
    }
    else
    {
        // The framework's LV2 host does not read the version; the description carries it.
        const auto description = juce::File (lv2Bundle()).getChildFile ("dsp.ttl").loadFileAsString();
        // The quoted revision must appear word for word in dsp.ttl. On failure the whole file is
        // printed.
        EXPECT_TRUE (description.contains ("doap:revision \"1.0.0\"")) << description;
        EXPECT_EQ (plugin->getNumPrograms(), 1);
        EXPECT_EQ (plugin->getProgramName (0), "");
    }
}

TEST_P (HostedPlugin, PublishesTheElevenParametersWithTheirRangesAndDefaults)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto& parameters = plugin->getParameters();
    // Walks the parameter table in order. Each entry's hosted parameter is found by name, so the
    // check works for LV2's URI order too.
    for (size_t index = 0; index < parameterTable.size(); ++index)
    {
        const auto& expected = parameterTable[index];
        SCOPED_TRACE (expected.name);

        auto* hosted = parameter (*plugin, expected.id);
        ASSERT_NE (hosted, nullptr);

        // VST3 keeps the processor's order; LV2 has no order of its own.
        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (parameters[(int) index], hosted);
        }

        // On a fresh instance, the current value and the default must both show the table
        // default's text. The normalised ends 0 and 1 must show the texts of the table's minimum
        // and maximum.
        const auto defaultText = hostedText (expected, GetParam(), expected.defaultValue);
        EXPECT_TRUE (hosted->isAutomatable());
        EXPECT_EQ (hosted->getText (0.0f, 100), hostedText (expected, GetParam(), expected.minimum));
        EXPECT_EQ (hosted->getText (1.0f, 100), hostedText (expected, GetParam(), expected.maximum));
        EXPECT_EQ (hosted->getText (hosted->getDefaultValue(), 100), defaultText);
        EXPECT_EQ (hosted->getCurrentValueAsText(), defaultText);
    }
}

TEST_P (HostedPlugin, OffersMonoAndStereoWithEqualInputAndOutputOnly)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // Builds a layout with exactly one input bus and one output bus.
    auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout result;
        result.inputBuses.add (in);
        result.outputBuses.add (out);
        return result;
    };
    using Set = juce::AudioChannelSet;

    // Only equal input and output widths are accepted; mixed mono and stereo is refused in both
    // directions.
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));

    // An LV2 plug-in's ports are fixed in its description, which names the
    // default stereo layout; VST3 negotiates.
    EXPECT_EQ (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())), GetParam() == Format::vst3);
}

TEST_P (HostedPlugin, SoundsExactlyLikeTheProcessorWithAFactoryPresetsSettings)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // "Vintage Vibe": triangle, medium delay, feedback and sheen on.
    const std::pair<const char*, float> settings[] = {
        { "depth", 1.65f },  { "feed", 25.56f }, { "freq", 1.24f }, { "lfomix", 26.2f },   { "mix", 100.0f },
        { "phase", 360.0f }, { "time", 1.0f },   { "trim", 0.0f },  { "waveshape", 1.0f }, { "sheen", 1.0f },
    };

    WendleAudioProcessor reference;
    prepareProcessor (reference, 2, sampleRate, blockSize);
    // The hosted instance is prepared with two inputs and two outputs, like the reference.
    plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);

    for (const auto& [id, value] : settings)
    {
        auto* own = reference.parameters.getParameter (id);
        // The normalised value comes from the processor's own parameter, so both sides receive the
        // same number. For example, 360 degrees of phase becomes 1.0 if that is the top of its
        // range.
        const float normalised = own->convertTo0to1 (value);
        own->setValueNotifyingHost (normalised);
        parameter (*plugin, id)->setValueNotifyingHost (normalised);
    }

    const auto input = stereoInput();
    const auto expected = processSignal (reference, input, blockSize);
    const auto hosted = processHosted (*plugin, input);
    plugin->releaseResources();

    // Exact equality per sample. ASSERT stops at the first differing sample and names its channel
    // and index.
    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < input[0].size(); ++i)
            ASSERT_EQ (hosted[channel][i], expected[channel][i]) << "channel " << channel << ", sample " << i;
}

// A host sets the choice a user picks by its text through the hosted
// parameter's text conversion (for LV2, the description's scale points).
TEST_P (HostedPlugin, ChoosingAChoiceByItsTextRunsThatChoice)
{
    const auto input = stereoInput();

    for (const char* id : { "waveshape", "time" })
    {
        const auto texts = WendleAudioProcessor().parameters.getParameter (id)->getAllValueStrings();
        ASSERT_EQ (texts.size(), 3) << id;

        for (const auto& text : texts)
        {
            SCOPED_TRACE (juce::String (id) + " = " + text);
            // A fresh instance for every text, so no earlier choice carries into the run.
            const auto plugin = load();
            ASSERT_NE (plugin, nullptr);
            plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
            plugin->prepareToPlay (sampleRate, blockSize);
            auto* hosted = parameter (*plugin, id);
            // The host turns the text into a value through its own conversion, which is the path
            // under test.
            hosted->setValueNotifyingHost (hosted->getValueForText (text));

            WendleAudioProcessor reference;
            prepareProcessor (reference, 2, sampleRate, blockSize);
            auto* own = reference.parameters.getParameter (id);
            own->setValueNotifyingHost (own->getValueForText (text));
            // Confirms the reference really landed on the same choice before the outputs are
            // compared.
            ASSERT_EQ (own->getCurrentValueAsText(), text);

            const auto expected = processSignal (reference, input, blockSize);
            const auto output = processHosted (*plugin, input);
            plugin->releaseResources();
            for (size_t channel = 0; channel < 2; ++channel)
                ASSERT_EQ (output[channel], expected[channel]) << "channel " << channel;
        }
    }
}

TEST_P (HostedPlugin, BypassIsBitExactThroughTheWrapper)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
    // Bypass is switched on with sheen also on. The output must then equal the input byte for
    // byte.
    parameter (*plugin, "onoff")->setValueNotifyingHost (0.0f);
    parameter (*plugin, "sheen")->setValueNotifyingHost (1.0f);

    const auto input = stereoInput();
    const auto output = processHosted (*plugin, input);
    plugin->releaseResources();

    for (size_t channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (output[channel].data(), input[channel].data(), input[channel].size() * sizeof (float)),
                   0);
}

TEST_P (HostedPlugin, HostStateRestoresEveryParameterInANewInstance)
{
    // LV2 carries parameter changes with the audio, so both instances run a
    // block after each change, as in a host.
    auto runOneBlock = [] (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
    };

    const auto first = load();
    ASSERT_NE (first, nullptr);
    first->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    first->prepareToPlay (sampleRate, blockSize);

    for (size_t index = 0; index < std::size (parameterIds); ++index)
        parameter (*first, parameterIds[index])->setValueNotifyingHost ((float) (index + 1) / 13.0f);
    runOneBlock (*first);

    juce::MemoryBlock state;
    // The state is saved only after the block has run, so an LV2 instance has already taken in the
    // changes.
    first->getStateInformation (state);

    const auto second = load();
    ASSERT_NE (second, nullptr);
    second->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    second->prepareToPlay (sampleRate, blockSize);
    second->setStateInformation (state.getData(), (int) state.getSize());
    runOneBlock (*second);

    // The plug-in snaps values to its steps; the LV2 host keeps showing the
    // value it sent to the first instance, so compare within half a step there.
    for (const char* id : parameterIds)
    {
        auto* restored = parameter (*second, id);
        auto* saved = parameter (*first, id);
        // VST3 parameters and discrete ones must match as text. Continuous LV2 parameters match in
        // normalised value within 0.0011, roughly half a step on a 1/1000 grid.
        if (GetParam() == Format::vst3 || restored->isDiscrete())
            EXPECT_EQ (restored->getCurrentValueAsText(), saved->getCurrentValueAsText()) << id;
        else
            EXPECT_NEAR (restored->getValue(), saved->getValue(), 0.0011f) << id;
    }
}

/** The formats that this build makes (WENDLE_FORMATS). */
static std::vector<Format> builtFormats()
{
    std::vector<Format> formats;
    // An empty bundle path means the build did not make that format, so it gets no instantiation.
    if (juce::String (WENDLE_VST3_BUNDLE).isNotEmpty())
        formats.push_back (Format::vst3);
    if (juce::String (WENDLE_LV2_BUNDLE).isNotEmpty())
        formats.push_back (Format::lv2);
    return formats;
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::ValuesIn (builtFormats()), formatName);
