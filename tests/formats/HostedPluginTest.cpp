#include "ParameterTable.h"
#include "ProcessorTestHelpers.h"
#include "state/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

enum class Format
{
    vst3,
    lv2
};

std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "VST3" : "LV2";
}

/** What a host shows for a value: the VST3 wrapper passes on the plug-in's
    own texts, while LV2 carries none for numbers and the host prints the number.
*/
juce::String hostedText (const ParameterDescription& description, Format format, float value)
{
    if (format == Format::lv2 && description.isFloat())
        return juce::String (value);
    return description.textOf (value);
}

/** Where the plug-in under test lives; the package test points this at an unpacked package. */
juce::String lv2Bundle()
{
    if (const char* overridden = std::getenv ("WENDLE_TEST_LV2_BUNDLE"))
        return overridden;
    return WENDLE_LV2_BUNDLE;
}

/** Loads the built plug-in through the framework's hosting code, as a host does. */
class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::OwnedArray<juce::PluginDescription> descriptions;

        if (GetParam() == Format::vst3)
        {
            vst3.findAllTypesForFile (descriptions, WENDLE_VST3_BUNDLE);
        }
        else
        {
            const juce::File bundle (lv2Bundle());
            const auto found =
                lv2.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false);
            EXPECT_TRUE (found.contains (WENDLE_LV2_URI)) << found.joinIntoString (", ");
            lv2.findAllTypesForFile (descriptions, WENDLE_LV2_URI);
        }

        if (descriptions.isEmpty())
            return nullptr;

        description = *descriptions[0];
        juce::String error;
        auto& format = GetParam() == Format::vst3 ? static_cast<juce::AudioPluginFormat&> (vst3) : lv2;
        auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    /** The host's parameter for an ID: the framework's hosts name LV2
        parameters by URI and list them in URI order, so look them up by name.
        An LV2 host takes On/Off, the port designated as the enable control,
        for its own bypass, which is on (1) when the plug-in is off.
    */
    static juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& plugin, const char* id)
    {
        if (isHostsBypass (plugin, id))
            return plugin.getBypassParameter();
        for (auto* candidate : plugin.getParameters())
            if (candidate->getName (100) == parameterDescription (id).name)
                return candidate;
        return nullptr;
    }

    static bool isHostsBypass (juce::AudioPluginInstance& plugin, const char* id)
    {
        return plugin.getPluginDescription().pluginFormatName == "LV2" && juce::String (id) == "onoff";
    }

    /** Turns the effect off through the host's parameter for On/Off. */
    static void switchOff (juce::AudioPluginInstance& plugin)
    {
        parameter (plugin, "onoff")->setValueNotifyingHost (isHostsBypass (plugin, "onoff") ? 1.0f : 0.0f);
    }

    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
    juce::PluginDescription description;
};

std::vector<std::vector<float>> processHosted (juce::AudioPluginInstance& plugin,
                                               const std::vector<std::vector<float>>& input)
{
    std::vector<std::vector<float>> output (input);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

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
    return { testSignal (blockSize * 100, sampleRate, 11), testSignal (blockSize * 100, sampleRate, 12) };
}

/** The plug-in's own state inside a host's state. Both hosts keep it in the
    framework's base64 text: the VST3 host in the "IComponent" element of its
    XML block, followed by the wrapper's own data, the LV2 host as a literal
    of its state text.
*/
class EmbeddedPluginState
{
public:
    EmbeddedPluginState (Format format, const juce::MemoryBlock& hostState) : format (format)
    {
        if (format == Format::vst3)
        {
            hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
            if (hostXml != nullptr)
                if (auto* component = hostXml->getChildByName ("IComponent"))
                    text = component->getAllSubText();
        }
        else
        {
            text = hostState.toString();
        }

        for (auto start = text.indexOfChar ('.'); start > 0; start = text.indexOfChar (start + 1, '.'))
        {
            auto begin = start;
            while (begin > 0 && juce::CharacterFunctions::isDigit (text[begin - 1]))
                --begin;

            auto end = start + 1;
            while (juce::CharacterFunctions::isLetterOrDigit (text[end]) || text[end] == '+' || text[end] == '.')
                ++end;

            juce::MemoryBlock decoded;
            if (begin < start && decoded.fromBase64Encoding (text.substring (begin, end)) && decoded.getSize() > 9 &&
                std::memcmp (decoded.getData(), "VC2!", 4) == 0)
            {
                encoded = { begin, end };
                const auto length = juce::ByteOrder::littleEndianInt (static_cast<const char*> (decoded.getData()) + 4);
                const auto pluginSize = juce::jmin ((size_t) length + 9, decoded.getSize());
                pluginState = { decoded.getData(), pluginSize };
                wrapperData = { static_cast<const char*> (decoded.getData()) + pluginSize,
                                decoded.getSize() - pluginSize };
                return;
            }
        }
    }

    /** The plug-in's state blob, or an empty block if none was found. */
    juce::MemoryBlock pluginState;

    /** The host's state with another plug-in state in its place. */
    juce::MemoryBlock withPluginState (const juce::MemoryBlock& replacement) const
    {
        auto data = replacement;
        data.append (wrapperData.getData(), wrapperData.getSize());
        const auto newText = text.replaceSection (encoded.getStart(), encoded.getLength(), data.toBase64Encoding());

        juce::MemoryBlock result;
        if (format == Format::vst3)
        {
            juce::XmlElement xml (*hostXml);
            xml.getChildByName ("IComponent")->deleteAllTextElements();
            xml.getChildByName ("IComponent")->addTextElement (newText);
            juce::AudioProcessor::copyXmlToBinary (xml, result);
        }
        else
        {
            result.append (newText.toRawUTF8(), newText.getNumBytesAsUTF8());
        }
        return result;
    }

private:
    Format format;
    std::unique_ptr<juce::XmlElement> hostXml;
    juce::String text;
    juce::Range<int> encoded;
    juce::MemoryBlock wrapperData;
};

juce::MemoryBlock stateOf (WendleAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

/** The largest output magnitude for a loud sine, which only the "Analog"
    soft clip keeps below 2.17.
*/
float loudestOutput (juce::AudioPluginInstance& plugin)
{
    plugin.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float loudest = 0.0f;

    for (int block = 0; block < 20; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, 8.0f * std::sin (0.05f * (float) (block * blockSize + i)));

        plugin.processBlock (buffer, midi);
        // The first block may still run with the state before the restore.
        if (block > 0)
            loudest = juce::jmax (loudest, buffer.getMagnitude (0, blockSize));
    }

    plugin.releaseResources();
    return loudest;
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
        EXPECT_TRUE (description.contains ("doap:revision \"1.0.0\"")) << description;

        // The factory presets, which the framework's LV2 host offers as programs.
        juce::StringArray presetNames, programNames;
        for (int preset = 1; preset <= FactoryPresets::numPresets; ++preset)
            presetNames.add (FactoryPresets::getName (preset));
        for (int program = 0; program < plugin->getNumPrograms(); ++program)
            programNames.add (plugin->getProgramName (program));
        presetNames.sort (false);
        programNames.sort (false);
        EXPECT_EQ (programNames, presetNames);
    }
}

TEST_P (HostedPlugin, PublishesTheElevenParametersWithTheirRangesAndDefaults)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto& parameters = plugin->getParameters();
    for (size_t index = 0; index < parameterTable.size(); ++index)
    {
        const auto& expected = parameterTable[index];
        SCOPED_TRACE (expected.name);

        auto* hosted = parameter (*plugin, expected.id);
        ASSERT_NE (hosted, nullptr);

        // An LV2 host's bypass is On/Off the other way round: off while the effect is on.
        if (isHostsBypass (*plugin, expected.id))
        {
            EXPECT_EQ (hosted->getDefaultValue(), 0.0f);
            EXPECT_EQ (hosted->getValue(), 0.0f);
            continue;
        }

        // VST3 keeps the processor's order; LV2 has no order of its own.
        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (parameters[(int) index], hosted);
        }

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

    auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout result;
        result.inputBuses.add (in);
        result.outputBuses.add (out);
        return result;
    };
    using Set = juce::AudioChannelSet;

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
    plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);

    for (const auto& [id, value] : settings)
    {
        auto* own = reference.parameters.getParameter (id);
        const float normalised = own->convertTo0to1 (value);
        own->setValueNotifyingHost (normalised);
        parameter (*plugin, id)->setValueNotifyingHost (normalised);
    }

    const auto input = stereoInput();
    const auto expected = processSignal (reference, input, blockSize);
    const auto hosted = processHosted (*plugin, input);
    plugin->releaseResources();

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
            const auto plugin = load();
            ASSERT_NE (plugin, nullptr);
            plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
            plugin->prepareToPlay (sampleRate, blockSize);
            auto* hosted = parameter (*plugin, id);
            hosted->setValueNotifyingHost (hosted->getValueForText (text));

            WendleAudioProcessor reference;
            prepareProcessor (reference, 2, sampleRate, blockSize);
            auto* own = reference.parameters.getParameter (id);
            own->setValueNotifyingHost (own->getValueForText (text));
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
    switchOff (*plugin);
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
    if (juce::String (WENDLE_VST3_BUNDLE).isNotEmpty())
        formats.push_back (Format::vst3);
    if (juce::String (WENDLE_LV2_BUNDLE).isNotEmpty())
        formats.push_back (Format::lv2);
    return formats;
}

TEST_P (HostedPlugin, HostStateKeepsTheOutputChoice)
{
    const auto first = load();
    ASSERT_NE (first, nullptr);
    juce::MemoryBlock defaultHostState;
    first->getStateInformation (defaultHostState);

    // What the wrapper hands the host is exactly what the processor saves.
    WendleAudioProcessor reference;
    const EmbeddedPluginState embedded (GetParam(), defaultHostState);
    ASSERT_EQ (embedded.pluginState, stateOf (reference));
    EXPECT_LT (loudestOutput (*first), 2.17f);

    reference.softClipEnabled = false;
    const auto digitalHostState = embedded.withPluginState (stateOf (reference));

    const auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (digitalHostState.getData(), (int) digitalHostState.getSize());
    EXPECT_GT (loudestOutput (*second), 3.0f);

    // Saved by the host and restored into a third instance.
    juce::MemoryBlock savedHostState;
    second->getStateInformation (savedHostState);
    EXPECT_EQ (EmbeddedPluginState (GetParam(), savedHostState).pluginState, stateOf (reference));

    const auto third = load();
    ASSERT_NE (third, nullptr);
    third->setStateInformation (savedHostState.getData(), (int) savedHostState.getSize());
    EXPECT_GT (loudestOutput (*third), 3.0f);

    // An older project's state brings back "Analog".
    third->setStateInformation (defaultHostState.getData(), (int) defaultHostState.getSize());
    EXPECT_LT (loudestOutput (*third), 2.17f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::ValuesIn (builtFormats()), formatName);
