#include "LilvHost.h"
#include "ProcessorTestHelpers.h"
#include "RealtimeCallCounter.h"
#include "state/FactoryPresets.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 60;

const std::string pluginUri = WENDLE_LV2_URI;
const std::string stateKey = pluginUri + ":StateString";
const std::string units = "http://lv2plug.in/ns/extensions/units#";

/** Where the plug-in under test lives; the package test points this at an unpacked package. */
std::string bundleDirectory()
{
    if (const char* overridden = std::getenv ("WENDLE_TEST_LV2_BUNDLE"))
        return overridden;
    return WENDLE_LV2_BUNDLE;
}

std::vector<std::vector<float>> stereoInput()
{
    return { testSignal (blockSize * numBlocks, sampleRate, 21), testSignal (blockSize * numBlocks, sampleRate, 22) };
}

std::vector<std::vector<float>> runInstance (LilvHost::Instance& instance, const std::vector<std::vector<float>>& input)
{
    std::vector<std::vector<float>> output (2, std::vector<float> (input[0].size()));
    std::vector<std::vector<float>> block (2), processed;
    for (size_t start = 0; start < input[0].size(); start += blockSize)
    {
        for (size_t channel = 0; channel < 2; ++channel)
            block[channel].assign (input[channel].begin() + (long) start,
                                   input[channel].begin() + (long) start + blockSize);
        instance.run (block, processed);
        for (size_t channel = 0; channel < 2; ++channel)
            std::copy (processed[channel].begin(), processed[channel].end(), output[channel].begin() + (long) start);
    }
    return output;
}

/** The processor's state as the plug-in stored it in its state property. */
std::unique_ptr<WendleAudioProcessor> processorFromState (const std::map<std::string, StoredProperty>& state)
{
    auto processor = std::make_unique<WendleAudioProcessor>();
    const auto found = state.find (stateKey);
    if (found == state.end())
        return processor;
    juce::MemoryBlock blob;
    const auto& text = found->second.bytes;
    blob.fromBase64Encoding (juce::String::fromUTF8 (text.data(), (int) strnlen (text.data(), text.size())));
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    return processor;
}

std::map<std::string, float> valuesOf (WendleAudioProcessor& processor)
{
    std::map<std::string, float> values;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID().toStdString()] = parameterValue (processor, ranged->getParameterID());
    return values;
}

std::unique_ptr<WendleAudioProcessor> preparedReference()
{
    auto reference = std::make_unique<WendleAudioProcessor>();
    prepareProcessor (*reference, 2, sampleRate, blockSize);
    return reference;
}

class Lv2Host : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (host.plugin(), nullptr) << "no " << pluginUri << " in " << bundleDirectory();
    }

    std::unique_ptr<LilvHost::Instance> instantiate()
    {
        auto instance = host.instantiate (sampleRate, blockSize);
        EXPECT_NE (instance, nullptr);
        return instance;
    }

    LilvHost host { bundleDirectory(), pluginUri };
};
} // namespace

// Hosts that know only control ports see every parameter as the processor
// has it: in its order, by its ID, with its name, range, default and unit;
// choices and switches as such, with their labels; then the stereo audio.
TEST_F (Lv2Host, DescribesEveryParameterAsAControlPortInTheProcessorsOrder)
{
    WendleAudioProcessor reference;
    const auto ports = host.ports();
    const auto& parameters = reference.getParameters();
    ASSERT_EQ (ports.size(), (size_t) parameters.size() + 4);

    const std::map<std::string, std::string> expectedUnits {
        { "mix", "pc" },       { "feed", "pc" },   { "depth", "ms" }, { "freq", "hz" },
        { "phase", "degree" }, { "lfomix", "pc" }, { "trim", "db" },
    };

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& port = ports[(size_t) i];
        auto& own = dynamic_cast<juce::RangedAudioParameter&> (*parameters[i]);
        SCOPED_TRACE (port.symbol);
        EXPECT_EQ (port.index, (uint32_t) i);
        EXPECT_TRUE (port.isInput && port.isControl);
        EXPECT_EQ (port.symbol, own.getParameterID().toStdString());
        EXPECT_EQ (port.name, own.getName (100).toStdString());
        EXPECT_EQ (port.minimum, own.getNormalisableRange().start);
        EXPECT_EQ (port.maximum, own.getNormalisableRange().end);
        EXPECT_EQ (port.defaultValue, own.convertFrom0to1 (own.getDefaultValue()));

        const auto unit = expectedUnits.find (port.symbol);
        EXPECT_EQ (port.unit, unit == expectedUnits.end() ? "" : units + unit->second);

        std::set<std::string> expectedProperties;
        std::vector<std::string> expectedLabels;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&own))
        {
            expectedProperties = { "integer", "enumeration" };
            for (const auto& label : choice->choices)
                expectedLabels.push_back (label.toStdString());
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (&own) != nullptr)
        {
            expectedProperties = { "integer", "toggled" };
            expectedLabels = { "Off", "On" };
        }
        EXPECT_EQ (port.properties, expectedProperties);

        std::vector<std::string> labels;
        for (size_t point = 0; point < port.scalePoints.size(); ++point)
        {
            labels.push_back (port.scalePoints[point].label);
            EXPECT_EQ (port.scalePoints[point].value, (float) point);
        }
        EXPECT_EQ (labels, expectedLabels);
    }

    const std::vector<std::pair<std::string, bool>> audio {
        { "audio_in_1", true }, { "audio_in_2", true }, { "audio_out_1", false }, { "audio_out_2", false }
    };
    for (size_t i = 0; i < audio.size(); ++i)
    {
        const auto& port = ports[(size_t) parameters.size() + i];
        EXPECT_TRUE (port.isAudio);
        EXPECT_EQ (port.symbol, audio[i].first);
        EXPECT_EQ (port.isInput, audio[i].second);
    }
}

// Hosts with a bypass of their own (Ardour, pedalboards) find the plug-in's
// On/Off switch by its designation and drive it from their bypass button.
TEST_F (Lv2Host, TheOnOffSwitchIsTheOnlyPortDesignatedAsTheEnableControl)
{
    auto* world = host.getWorld();
    auto* enabled = lilv_new_uri (world, LV2_CORE__enabled);
    auto* designation = lilv_new_uri (world, LV2_CORE__designation);

    const auto* port = lilv_plugin_get_port_by_designation (host.plugin(), nullptr, enabled);
    ASSERT_NE (port, nullptr);
    EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (host.plugin(), port)), "onoff");

    int designatedEnable = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (host.plugin()); ++i)
    {
        auto* designations =
            lilv_port_get_value (host.plugin(), lilv_plugin_get_port_by_index (host.plugin(), i), designation);
        LILV_FOREACH (nodes, it, designations)
        {
            designatedEnable += lilv_node_equals (lilv_nodes_get (designations, it), enabled) ? 1 : 0;
        }
        lilv_nodes_free (designations);
    }
    EXPECT_EQ (designatedEnable, 1);

    lilv_node_free (designation);
    lilv_node_free (enabled);
}

// A host offers a port's scale points by label and writes the point's value;
// the plug-in must then run the choice of that label.
TEST_F (Lv2Host, EveryScalePointRunsTheChoiceItsLabelNames)
{
    const auto input = stereoInput();
    for (const auto& port : host.ports())
    {
        std::vector<std::vector<float>> previousOutput;
        for (const auto& point : port.scalePoints)
        {
            SCOPED_TRACE (port.symbol + " = " + point.label);
            auto instance = instantiate();
            ASSERT_NE (instance, nullptr);
            instance->setControl (port.symbol, point.value);
            const auto hosted = runInstance (*instance, input);

            // The choice the plug-in holds, in its own words.
            auto held = processorFromState (instance->saveState());
            EXPECT_EQ (held->parameters.getParameter (port.symbol)->getCurrentValueAsText(),
                       juce::String (point.label));

            // And what it sounds like: the processor set to the labelled choice.
            auto reference = preparedReference();
            auto* own = reference->parameters.getParameter (port.symbol);
            own->setValueNotifyingHost (own->getValueForText (point.label));
            ASSERT_EQ (own->getCurrentValueAsText(), juce::String (point.label));
            EXPECT_EQ (hosted, processSignal (*reference, input, blockSize));

            // Each choice sounds different, so the comparison tells them apart.
            EXPECT_NE (hosted, previousOutput);
            previousOutput = hosted;
        }
    }
}

// Every parameter set through its port alone sounds as set, and the values
// changed mid-stream are taken from the next block on.
TEST_F (Lv2Host, EveryParameterSetThroughItsPortSoundsAsSet)
{
    const std::map<std::string, float> settings {
        { "mix", 70.0f },   { "feed", 35.0f },   { "depth", 6.5f },     { "freq", 2.25f },
        { "phase", 90.0f }, { "lfomix", 40.0f }, { "waveshape", 1.0f }, { "time", 2.0f },
        { "trim", -4.5f },  { "onoff", 1.0f },   { "sheen", 1.0f },
    };
    const auto input = stereoInput();
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    auto reference = preparedReference();

    // A first stretch at the defaults, then every port moved at once.
    const int half = blockSize * numBlocks / 2;
    std::vector<std::vector<float>> first (2), second (2);
    for (size_t channel = 0; channel < 2; ++channel)
    {
        first[channel].assign (input[channel].begin(), input[channel].begin() + half);
        second[channel].assign (input[channel].begin() + half, input[channel].end());
    }
    EXPECT_EQ (runInstance (*instance, first), processSignal (*reference, first, blockSize));

    for (const auto& [symbol, value] : settings)
    {
        ASSERT_TRUE (instance->setControl (symbol, value));
        setParameter (*reference, symbol, value);
    }
    EXPECT_EQ (runInstance (*instance, second), processSignal (*reference, second, blockSize));

    auto held = processorFromState (instance->saveState());
    EXPECT_EQ (valuesOf (*held), valuesOf (*reference));
}

// A value a host should not send is clamped to the range, rounded to the
// nearest choice, or refused, leaving the value as it was.
TEST_F (Lv2Host, PortValuesOutOfRangeOrBetweenChoicesAreClampedAndNonNumbersRefused)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* symbol;
        float written, held;
    };
    const Case cases[] = {
        { "mix", -20.0f, 0.0f },     { "mix", 250.0f, 100.0f },   { "trim", -40.0f, -12.0f },
        { "waveshape", 1.4f, 1.0f }, { "waveshape", 1.6f, 2.0f }, { "waveshape", 7.0f, 2.0f },
        { "time", -3.0f, 0.0f },     { "sheen", 0.4f, 0.0f },     { "sheen", 0.7f, 1.0f },
        { "depth", nan, 3.0f },      { "depth", infinity, 3.0f }, { "freq", -infinity, 1.0f },
    };

    const std::vector<std::vector<float>> noise { testSignal (blockSize, sampleRate, 3),
                                                  testSignal (blockSize, sampleRate, 4) };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.symbol) + " = " + std::to_string (c.written));
        auto instance = instantiate();
        ASSERT_NE (instance, nullptr);
        instance->setControl (c.symbol, c.written);
        std::vector<std::vector<float>> output;
        for (int block = 0; block < 4; ++block)
            instance->run (noise, output);

        auto held = processorFromState (instance->saveState());
        EXPECT_EQ (parameterValue (*held, c.symbol), c.held);
        for (const auto& channel : output)
            for (const auto sample : channel)
                ASSERT_TRUE (std::isfinite (sample));
    }
}

// The ten factory presets are in the host's list by name, and each sounds
// as the factory preset loaded in the processor.
TEST_F (Lv2Host, ListsTheFactoryPresetsByNameAndEachSoundsAsTheFactoryPreset)
{
    const auto presets = host.presets();
    ASSERT_EQ (presets.size(), (size_t) FactoryPresets::numPresets);

    const auto input = stereoInput();
    for (int number = 1; number <= FactoryPresets::numPresets; ++number)
    {
        const auto name = FactoryPresets::getName (number).toStdString();
        SCOPED_TRACE (name);
        const auto preset =
            std::find_if (presets.begin(), presets.end(), [&] (const auto& p) { return p.label == name; });
        ASSERT_NE (preset, presets.end());

        auto instance = instantiate();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->applyPreset (preset->uri));
        const auto hosted = runInstance (*instance, input);

        auto reference = preparedReference();
        reference->loadFactoryPreset (number);
        EXPECT_EQ (hosted, processSignal (*reference, input, blockSize));
    }
}

// A host saves the ports and the state property with its session; a new
// instance restored from them sounds and holds what was saved, the "Digital"
// output among it.
TEST_F (Lv2Host, ASavedSessionRestoresInANewInstance)
{
    WendleAudioProcessor saved;
    setParameter (saved, "mix", 80.0f);
    setParameter (saved, "waveshape", 2.0f);
    setParameter (saved, "trim", 6.0f);
    setParameter (saved, "feed", 45.0f);
    saved.softClipEnabled = false;
    juce::MemoryBlock blob;
    saved.getStateInformation (blob);
    const auto text = blob.toBase64Encoding().toStdString();

    auto original = instantiate();
    ASSERT_NE (original, nullptr);
    ASSERT_EQ (original->restoreState ({ { stateKey, { LV2_ATOM__String, text + '\0' } } }), LV2_STATE_SUCCESS);
    for (const auto& [symbol, value] : valuesOf (saved))
        original->setControl (symbol, value);

    const auto session = original->saveHostState();
    ASSERT_NE (session.find ("StateString"), std::string::npos) << session;

    auto restored = instantiate();
    ASSERT_NE (restored, nullptr);
    ASSERT_TRUE (restored->restoreHostState (session));

    const auto input = stereoInput();
    auto reference = preparedReference();
    reference->setStateInformation (blob.getData(), (int) blob.getSize());
    const auto expected = processSignal (*reference, input, blockSize);
    EXPECT_EQ (runInstance (*original, input), expected);
    EXPECT_EQ (runInstance (*restored, input), expected);

    auto held = processorFromState (restored->saveState());
    EXPECT_EQ (valuesOf (*held), valuesOf (saved));
    EXPECT_FALSE (held->softClipEnabled.load());
}

// The host owns the control ports: after a restore the plug-in runs at the
// values in its ports, as the host shows them.
TEST_F (Lv2Host, AfterARestoreThePortsValuesHold)
{
    WendleAudioProcessor other;
    setParameter (other, "mix", 10.0f);
    juce::MemoryBlock blob;
    other.getStateInformation (blob);

    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    instance->setControl ("mix", 90.0f);
    const std::vector<std::vector<float>> silence (2, std::vector<float> (blockSize));
    std::vector<std::vector<float>> output;
    instance->run (silence, output);

    ASSERT_EQ (instance->restoreState ({ { stateKey, { LV2_ATOM__String, blob.toBase64Encoding().toStdString() } } }),
               LV2_STATE_SUCCESS);
    instance->run (silence, output);
    EXPECT_EQ (parameterValue (*processorFromState (instance->saveState()), "mix"), 90.0f);
}

// A state that is not the plug-in's is refused with a status, and the state
// stays as it was. The text's leading count is what the framework's decoder
// sizes its block from, so a count that is negative, past 32 or 64 bits, huge
// or merely off by one must be refused before decoding, as must characters
// the framework's alphabet lacks; none of them may end the host.
TEST_F (Lv2Host, DamagedStatesAreRefusedAndChangeNothing)
{
    WendleAudioProcessor saved;
    setParameter (saved, "mix", 12.0f);
    juce::MemoryBlock blob;
    saved.getStateInformation (blob);
    const auto good = blob.toBase64Encoding().toStdString();
    auto truncated = blob;
    truncated.setSize (blob.getSize() / 2);

    const auto dot = good.find ('.');
    const auto withCount = [&] (size_t count) { return std::to_string (count) + good.substr (dot); };
    auto outsideAlphabet = good, rfcDigit = good;
    outsideAlphabet[dot + 20] = '-';
    rfcDigit[dot + 20] = '/';

    // Without its zero byte the blob is still a state, and its last digit has unused bits.
    const auto withoutZero = juce::MemoryBlock (blob.getData(), blob.getSize() - 1).toBase64Encoding().toStdString();
    ASSERT_NE ((blob.getSize() - 1) % 3, 0u);
    const auto paddingSet = withoutZero.substr (0, withoutZero.size() - 1) + "+";

    struct Case
    {
        const char* what;
        std::map<std::string, StoredProperty> state;
        int status;
    };
    const Case cases[] = {
        { "no property", {}, LV2_STATE_ERR_NO_PROPERTY },
        { "wrong type", { { stateKey, { LV2_ATOM__Int, std::string (4, '\1') } } }, LV2_STATE_ERR_BAD_TYPE },
        { "chunk", { { stateKey, { LV2_ATOM__Chunk, good } } }, LV2_STATE_ERR_BAD_TYPE },
        { "empty", { { stateKey, { LV2_ATOM__String, "" } } }, LV2_STATE_ERR_UNKNOWN },
        { "not base64", { { stateKey, { LV2_ATOM__String, "%%%% not a state %%%%" } } }, LV2_STATE_ERR_UNKNOWN },
        { "truncated",
          { { stateKey, { LV2_ATOM__String, truncated.toBase64Encoding().toStdString() } } },
          LV2_STATE_ERR_UNKNOWN },
        { "foreign XML",
          { { stateKey, { LV2_ATOM__String, juce::MemoryBlock ("<Other/>", 8).toBase64Encoding().toStdString() } } },
          LV2_STATE_ERR_UNKNOWN },
        { "huge", { { stateKey, { LV2_ATOM__String, std::string (3 << 20, 'A') } } }, LV2_STATE_ERR_UNKNOWN },
        { "just a dot", { { stateKey, { LV2_ATOM__String, "." } } }, LV2_STATE_ERR_UNKNOWN },
        { "negative count", { { stateKey, { LV2_ATOM__String, "-1.AAAA" } } }, LV2_STATE_ERR_UNKNOWN },
        { "count past 32 bits", { { stateKey, { LV2_ATOM__String, "4294967297.AAAA" } } }, LV2_STATE_ERR_UNKNOWN },
        { "count past 64 bits",
          { { stateKey, { LV2_ATOM__String, "18446744073709551617.AAAA" } } },
          LV2_STATE_ERR_UNKNOWN },
        { "count of a gigabyte, short text",
          { { stateKey, { LV2_ATOM__String, "1000000000.AAAA" } } },
          LV2_STATE_ERR_UNKNOWN },
        { "count one more than the text holds",
          { { stateKey, { LV2_ATOM__String, withCount (blob.getSize() + 1) } } },
          LV2_STATE_ERR_UNKNOWN },
        { "count one less than the text holds",
          { { stateKey, { LV2_ATOM__String, withCount (blob.getSize() - 1) } } },
          LV2_STATE_ERR_UNKNOWN },
        { "one digit too many", { { stateKey, { LV2_ATOM__String, good + "." } } }, LV2_STATE_ERR_UNKNOWN },
        { "character outside the alphabet",
          { { stateKey, { LV2_ATOM__String, outsideAlphabet } } },
          LV2_STATE_ERR_UNKNOWN },
        { "standard base64's '/'", { { stateKey, { LV2_ATOM__String, rfcDigit } } }, LV2_STATE_ERR_UNKNOWN },
        { "unused bits set", { { stateKey, { LV2_ATOM__String, paddingSet } } }, LV2_STATE_ERR_UNKNOWN },
    };

    // Intact, the text without the zero byte restores: only the unused bits make the damaged one wrong.
    ASSERT_EQ (instantiate()->restoreState ({ { stateKey, { LV2_ATOM__String, withoutZero } } }), LV2_STATE_SUCCESS);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = instantiate();
        ASSERT_NE (instance, nullptr);
        ASSERT_EQ (instance->restoreState ({ { stateKey, { LV2_ATOM__String, good } } }), LV2_STATE_SUCCESS);
        const auto before = instance->saveState();
        EXPECT_EQ (instance->restoreState (c.state), c.status);
        EXPECT_EQ (instance->saveState().at (stateKey).bytes, before.at (stateKey).bytes);
    }
}

// Taking port values and processing allocate nothing, take no lock and write
// nothing on the audio thread.
TEST_F (Lv2Host, RunNeitherAllocatesNorLocksNorWrites)
{
    if (!RealtimeCallCounter::isAvailable())
        GTEST_SKIP() << "calls cannot be counted in this build";

    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    const std::vector<std::vector<float>> noise { testSignal (blockSize, sampleRate, 5),
                                                  testSignal (blockSize, sampleRate, 6) };
    std::vector<std::vector<float>> output (2, std::vector<float> (blockSize));
    instance->run (noise, output);

    const auto* lilvInstance = instance->get();
    const RealtimeCallCounter::Scope scope;
    for (int block = 0; block < 50; ++block)
    {
        instance->setControl ("mix", (float) block);
        instance->setControl ("depth", (float) (block % 10));
        instance->setControl ("waveshape", (float) (block % 3));
        instance->setControl ("sheen", (float) (block % 2));
        lilv_instance_run (const_cast<LilvInstance*> (lilvInstance), blockSize);
    }
    EXPECT_EQ (scope.counts(), RealtimeCallCounter::Counts {});
}
