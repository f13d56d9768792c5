/*
 * Loads the plug-in from an LV2 bundle through LilvHost and checks it against a
 * WendleAudioProcessor built directly in the test. It compares the parameters the bundle
 * describes, the scale points a host would offer and the values the plug-in reports back.
 * runInstance feeds stereo input to a hosted instance in blockSize pieces and stitches the output
 * back together. restoreFromLv2State decodes the base64 state string the wrapper saves into a
 * processor, so the choice the plug-in holds can be read in its own words. Every test runs in the
 * Lv2Host fixture, which stops if the bundle lacks the plug-in URI.
 */
#include "LilvHost.h"
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace
{
// 100 blocks of 512 samples is 51200 samples, about 1.07 s at 48 kHz, so runInstance always sees
// whole blocks.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 100;

const std::string pluginUri = WENDLE_LV2_URI;

/** Where the plug-in under test lives; the package test points this at an unpacked package. */
std::string bundleDirectory()
{
    // An environment variable, when set, takes precedence over the bundle path compiled into the
    // test.
    if (const char* overridden = std::getenv ("WENDLE_TEST_LV2_BUNDLE"))
        return overridden;
    return WENDLE_LV2_BUNDLE;
}

std::string parameterId (const DescribedParameter& parameter)
{
    // Parameter URIs are the plug-in URI, one separator character, then the processor's parameter
    // ID, so skipping size() + 1 characters leaves the ID.
    return parameter.uri.substr (pluginUri.size() + 1);
}

std::vector<std::vector<float>> stereoInput()
{
    // Fixed seeds make every call return the same two different channels, so each hosted instance
    // and each reference processor hears identical input.
    return { testSignal (blockSize * numBlocks, sampleRate, 21), testSignal (blockSize * numBlocks, sampleRate, 22) };
}

std::vector<std::vector<float>> runInstance (LilvHost::Instance& instance, const std::vector<std::vector<float>>& input)
{
    // The input length must be a multiple of blockSize, because each step copies exactly blockSize
    // samples from start onward.
    std::vector<std::vector<float>> output (2, std::vector<float> (input[0].size()));
    std::vector<std::vector<float>> block (2), processed;
    for (size_t start = 0; start < input[0].size(); start += blockSize)
    {
        for (size_t channel = 0; channel < 2; ++channel)
            block[channel].assign (input[channel].begin() + (long) start,
                                   input[channel].begin() + (long) start + blockSize);
        // processed is reused across blocks, and its channels are copied into output at the same
        // offset the block was taken from.
        instance.run (block, processed);
        for (size_t channel = 0; channel < 2; ++channel)
            std::copy (processed[channel].begin(), processed[channel].end(), output[channel].begin() + (long) start);
    }
    return output;
}

/** The processor's own state, as the LV2 wrapper stores it. */
void restoreFromLv2State (WendleAudioProcessor& processor, const std::map<std::string, std::string>& state)
{
    // A failed ASSERT here returns only from this helper, so the caller's test keeps running with
    // an unrestored processor.
    const auto found = state.find (pluginUri + ":StateString");
    ASSERT_NE (found, state.end());
    juce::MemoryBlock blob;
    // fromBase64Encoding returns false on malformed text, which stops the helper before a garbage
    // blob reaches setStateInformation.
    ASSERT_TRUE (blob.fromBase64Encoding (found->second));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

class Lv2Host : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test uses a host that
        // found no plug-in.
        ASSERT_NE (host.plugin(), nullptr) << "no " << pluginUri << " in " << bundleDirectory();
    }

    // The member is constructed before SetUp runs, so SetUp only has to check the result.
    LilvHost host { bundleDirectory(), pluginUri };
};
} // namespace

TEST_F (Lv2Host, DescribesEveryParameterWithTheProcessorsRangeAndDefault)
{
    WendleAudioProcessor reference;
    const auto described = host.parameters();
    ASSERT_EQ (described.size(), (size_t) reference.getParameters().size());

    for (const auto& parameter : described)
    {
        SCOPED_TRACE (parameter.uri);
        // A null here means the bundle describes a parameter that the processor does not publish
        // under that ID.
        auto* own = reference.parameters.getParameter (parameterId (parameter));
        ASSERT_NE (own, nullptr);
        EXPECT_EQ (parameter.label, own->getName (100));
        EXPECT_EQ (parameter.minimum, own->getNormalisableRange().start);
        EXPECT_EQ (parameter.maximum, own->getNormalisableRange().end);
        // getDefaultValue is normalised, so it is converted to plain units before being compared
        // with the LV2 default.
        EXPECT_EQ (parameter.defaultValue, own->convertFrom0to1 (own->getDefaultValue()));
    }
}

// A host offers a parameter's scale points by label and sends the point's
// value; the plug-in must then run the choice of that label.
TEST_F (Lv2Host, EveryScalePointRunsTheChoiceItsLabelNames)
{
    const auto input = stereoInput();
    std::set<std::string> withScalePoints;

    for (const auto& parameter : host.parameters())
    {
        if (parameter.scalePoints.empty())
            continue;
        const auto id = parameterId (parameter);
        withScalePoints.insert (id);

        std::vector<std::vector<float>> previousOutput;
        for (const auto& point : parameter.scalePoints)
        {
            SCOPED_TRACE (id + " = " + point.label);
            EXPECT_GE (point.value, parameter.minimum);
            EXPECT_LE (point.value, parameter.maximum);

            // A fresh instance for each point keeps the delay lines and ramps of the previous
            // choice out of this output.
            auto instance = host.instantiate (sampleRate, blockSize);
            ASSERT_NE (instance, nullptr);
            instance->setParameter (parameter.uri, point.value);
            const auto hosted = runInstance (*instance, input);

            // The choice the plug-in holds, in its own words.
            WendleAudioProcessor restored;
            // The state string the instance saves is loaded into a new processor, so the label
            // check reads the plug-in's actual stored choice.
            restoreFromLv2State (restored, instance->saveState());
            EXPECT_EQ (restored.parameters.getParameter (id)->getCurrentValueAsText(), juce::String (point.label));

            // And what it sounds like: the processor set to the labelled choice.
            WendleAudioProcessor reference;
            prepareProcessor (reference, 2, sampleRate, blockSize);
            auto* own = reference.parameters.getParameter (id);
            own->setValueNotifyingHost (own->getValueForText (point.label));
            // Confirms the label parsed back to its own choice; otherwise the reference would
            // silently process a different setting.
            ASSERT_EQ (own->getCurrentValueAsText(), juce::String (point.label));
            const auto expected = processSignal (reference, input, blockSize);

            // Hosted and direct processing must agree exactly, not just approximately.
            for (size_t channel = 0; channel < 2; ++channel)
                ASSERT_EQ (hosted[channel], expected[channel]) << "channel " << channel;

            // Each choice sounds different, so the comparison tells them apart.
            EXPECT_NE (hosted, previousOutput);
            previousOutput = hosted;
        }
    }

    // Exactly these four parameters must carry scale points, no more and no fewer.
    EXPECT_EQ (withScalePoints, (std::set<std::string> { "waveshape", "time", "onoff", "sheen" }));
}

// Hosts show an LV2 parameter's value as they last heard it; the plug-in tells
// them every value when it starts and after a restore, not only changed ones.
TEST_F (Lv2Host, TellsTheHostEveryValueAtStartAndAfterARestore)
{
    const auto described = host.parameters();
    auto instance = host.instantiate (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);

    const std::vector<std::vector<float>> silence (2, std::vector<float> (blockSize));
    std::vector<std::vector<float>> output;

    auto expectReported = [&] (WendleAudioProcessor& expected)
    {
        // Copying into a map allows lookup by URI, and the size check catches reports for anything
        // beyond the described parameters.
        std::map<std::string, float> reported (instance->reportedValues().begin(), instance->reportedValues().end());
        EXPECT_EQ (reported.size(), described.size());
        for (const auto& parameter : described)
        {
            SCOPED_TRACE (parameter.uri);
            const auto found = reported.find (parameter.uri);
            ASSERT_NE (found, reported.end());
            EXPECT_EQ (found->second, parameterValue (expected, parameterId (parameter)));
        }
    };

    // The first run after instantiation must report every parameter at its default value.
    instance->run (silence, output);
    WendleAudioProcessor defaults;
    expectReported (defaults);

    instance->run (silence, output);
    // A second run with nothing changed must report nothing at all.
    EXPECT_TRUE (instance->reportedValues().empty());

    // A state that changes some values and keeps others.
    WendleAudioProcessor saved;
    setParameter (saved, "mix", 25.0f);
    setParameter (saved, "waveshape", 2.0f);
    setParameter (saved, "time", 1.0f);
    setParameter (saved, "trim", -3.5f);
    setParameter (saved, "sheen", 1.0f);
    juce::MemoryBlock blob;
    saved.getStateInformation (blob);

    // The state is handed over under the same StateString key, as base64, that restoreFromLv2State
    // reads.
    ASSERT_TRUE (instance->restoreState ({ { pluginUri + ":StateString", blob.toBase64Encoding().toStdString() } }));
    instance->run (silence, output);
    expectReported (saved);
}
