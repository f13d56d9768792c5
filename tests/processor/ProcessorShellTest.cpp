/*
 * Checks the processor's host-facing surface without processing any audio. It compares the
 * published parameters with parameterTable and tests how values snap, which bus layouts are
 * accepted, the fixed answers given to hosts, and that the program interface changes nothing.
 */
#include "ParameterTable.h"
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

TEST (ProcessorShell, PublishesElevenParametersInHostOrderWithDefaults)
{
    WendleAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Parameter order and count must match the table exactly, because hosts address parameters by
    // index.
    ASSERT_EQ (parameters.size(), (int) parameterTable.size());

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& expected = parameterTable[(size_t) index];
        // A null result means a published parameter is not a RangedAudioParameter, so its range
        // and text cannot be checked.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (parameter->getParameterID(), expected.id);
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_EQ (parameter->getNormalisableRange().start, expected.minimum);
        EXPECT_EQ (parameter->getNormalisableRange().end, expected.maximum);
        EXPECT_EQ (parameter->getNormalisableRange().interval, expected.step);
        // The default is read back in plain units and compared exactly with the table value.
        EXPECT_EQ (parameterValue (processor, expected.id), expected.defaultValue);
        // The displayed default must be the table's text for that value, which checks the
        // value-to-text conversion at the default.
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected.textOf (expected.defaultValue));
        EXPECT_EQ (parameter->getAllValueStrings(),
                   juce::StringArray (expected.texts.data(), (int) expected.texts.size()));
        EXPECT_TRUE (parameter->isAutomatable());
    }

    EXPECT_EQ (processor.currentPresetId, 1);
    EXPECT_TRUE (processor.softClipEnabled.load());
    EXPECT_EQ (processor.meterLevelLeft.load(), 0.0f);
    EXPECT_EQ (processor.meterLevelRight.load(), 0.0f);
}

TEST (ProcessorShell, FloatParametersSnapToHundredths)
{
    struct Case
    {
        const char* id;
        float requested;
        float stored;
    };
    // Values round to the nearest hundredth: 2.346 becomes 2.35. Values beyond the range are
    // clamped: 100.7 becomes mix's maximum of 100.
    const Case cases[] = {
        { "depth", 3.333f, 3.33f },
        { "trim", -12.004f, -12.0f },
        { "mix", 100.7f, 100.0f },
        { "freq", 2.346f, 2.35f },
    };

    WendleAudioProcessor processor;
    for (const auto& c : cases)
    {
        setParameter (processor, c.id, c.requested);
        EXPECT_NEAR (parameterValue (processor, c.id), c.stored, 1.0e-5f) << c.id;
    }
}

TEST (ProcessorShell, AcceptsOnlyMonoAndStereoWithEqualInputAndOutput)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* description;
        std::vector<Set> inputs;
        std::vector<Set> outputs;
        bool accepted;
    };
    // Only matching mono or stereo pairs are accepted; a missing output bus or a disabled input is
    // rejected.
    const Case cases[] = {
        { "stereo/stereo", { Set::stereo() }, { Set::stereo() }, true },
        { "mono/mono", { Set::mono() }, { Set::mono() }, true },
        { "mono/stereo", { Set::mono() }, { Set::stereo() }, false },
        { "stereo/mono", { Set::stereo() }, { Set::mono() }, false },
        { "5.1/5.1", { Set::create5point1() }, { Set::create5point1() }, false },
        { "no output bus", { Set::stereo() }, {}, false },
        { "disabled input", { Set::disabled() }, { Set::stereo() }, false },
    };

    WendleAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        for (const auto& set : c.inputs)
            layout.inputBuses.add (set);
        for (const auto& set : c.outputs)
            layout.outputBuses.add (set);

        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.description;
    }
}

TEST (ProcessorShell, AnswersTheHostsFixedQuestions)
{
    WendleAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Wendle");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // Two input channels, the stereo default.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
}

TEST (ProcessorShell, ProgramInterfaceIsInert)
{
    WendleAudioProcessor processor;
    setParameter (processor, "depth", 7.0f);
    // The factory preset sets currentPresetId to 4; the program calls that follow must leave both
    // it and the parameters alone.
    processor.loadFactoryPreset (4);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    // Out-of-range program indices still return an empty name.
    EXPECT_EQ (processor.getProgramName (5), "");

    const float depthBefore = parameterValue (processor, "depth");
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");

    EXPECT_EQ (parameterValue (processor, "depth"), depthBefore);
    EXPECT_EQ (processor.currentPresetId, 4);
    EXPECT_EQ (processor.getProgramName (0), "");
}
