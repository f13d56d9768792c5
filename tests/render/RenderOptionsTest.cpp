/*
 * Checks in-process how the render tool's command line is read. RenderOptions::parse turns each
 * accepted argument list into fields, and a per-case lambda inspects them.
 * ParameterAssignment::parse is checked for reading each parameter's value text in that
 * parameter's own terms. The cases show that relative paths resolve against the working directory
 * and that options may come before, between or after the two files. Values follow either as the
 * next argument or after an equals sign.
 */
#include "render/RenderOptions.h"
#include "ProcessorTestHelpers.h"
#include "render/ParameterAssignment.h"

#include <gtest/gtest.h>

// What the renderer's command line accepts. What it refuses, and how it says
// so, is checked by running the tool itself (RenderToolTest).

namespace
{
juce::File inWorkingDirectory (const juce::String& path)
{
    // Builds the expected file for a relative path, which the parser must resolve against the
    // current working directory.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

TEST (RenderOptions, AcceptedCommandLines)
{
    struct Case
    {
        juce::StringArray arguments;
        // Called only after parse succeeds; each case checks just the fields its arguments should
        // affect.
        std::function<void (const RenderOptions&)> check;
    };

    const Case cases[] = {
        { { "in.wav", "out.flac" },
          [] (const RenderOptions& options)
          {
              EXPECT_EQ (options.inputFile, inWorkingDirectory ("in.wav"));
              EXPECT_EQ (options.outputFile, inWorkingDirectory ("out.flac"));
              // With no options: preset number 0 with no preset given, no preset file, no
              // settings, a 2-second tail, 512-sample blocks and bit depth 0.
              EXPECT_EQ (options.presetNumber, 0);
              EXPECT_EQ (options.presetFile, juce::File());
              EXPECT_TRUE (options.settings.empty());
              EXPECT_FALSE (options.digital);
              EXPECT_EQ (options.tailSeconds, 2.0);
              EXPECT_EQ (options.blockSize, 512);
              EXPECT_EQ (options.bitDepth, 0);
          } },
        { { "--preset", "  tape WOBBLE ", "/a/in.wav", "/b/out.wav" },
          [] (const RenderOptions& options)
          {
              // Preset names match after trimming surrounding spaces and ignoring case; this name
              // resolves to factory preset 8.
              EXPECT_EQ (options.presetNumber, 8);
              EXPECT_EQ (options.inputFile, juce::File ("/a/in.wav"));
              EXPECT_EQ (options.outputFile, juce::File ("/b/out.wav"));
          } },
        { { "--preset=10", "a.wav", "b.wav" },
          [] (const RenderOptions& options) { EXPECT_EQ (options.presetNumber, 10); } },
        { { "--preset", "Stretched Resonace", "a.wav", "b.wav" },
          [] (const RenderOptions& options) { EXPECT_EQ (options.presetNumber, 7); } },
        { { "a.wav",
            "--tail=0.25",
            "b.wav",
            "--block",
            "64",
            "--bits",
            "24",
            "--digital",
            "--preset-file",
            "my preset" },
          [] (const RenderOptions& options)
          {
              // Options mixed between and after the files still leave the first two plain
              // arguments as input and output; a preset file name containing a space arrives as
              // one argument.
              EXPECT_EQ (options.inputFile, inWorkingDirectory ("a.wav"));
              EXPECT_EQ (options.outputFile, inWorkingDirectory ("b.wav"));
              EXPECT_EQ (options.tailSeconds, 0.25);
              EXPECT_EQ (options.blockSize, 64);
              EXPECT_EQ (options.bitDepth, 24);
              EXPECT_TRUE (options.digital);
              EXPECT_EQ (options.presetFile, inWorkingDirectory ("my preset"));
          } },
        { { "--set", "depth=4.5", "--set=waveshape=Random", "--set", "trim=-3", "a.wav", "b.wav" },
          [] (const RenderOptions& options)
          {
              // --set may repeat, and settings are kept in the order given. In
              // --set=waveshape=Random only the first equals sign ends the option, and the value
              // text is stored unread.
              ASSERT_EQ (options.settings.size(), 3u);
              EXPECT_EQ (options.settings[0].id, "depth");
              EXPECT_EQ (options.settings[0].valueText, "4.5");
              EXPECT_EQ (options.settings[1].id, "waveshape");
              EXPECT_EQ (options.settings[1].valueText, "Random");
              EXPECT_EQ (options.settings[2].id, "trim");
              EXPECT_EQ (options.settings[2].valueText, "-3");
          } },
        { { "--tail", "0", "--block", "65536", "--", "-in.wav", "--out.wav" },
          [] (const RenderOptions& options)
          {
              // After "--" arguments starting with dashes are file names, not options; 65536 is
              // accepted as a block size.
              EXPECT_EQ (options.tailSeconds, 0.0);
              EXPECT_EQ (options.blockSize, 65536);
              EXPECT_EQ (options.inputFile, inWorkingDirectory ("-in.wav"));
              EXPECT_EQ (options.outputFile, inWorkingDirectory ("--out.wav"));
          } },
        { { "--help", "--no-such-option" }, [] (const RenderOptions& options) { EXPECT_TRUE (options.showHelp); } },
        { { "a.wav", "-h" }, [] (const RenderOptions& options) { EXPECT_TRUE (options.showHelp); } },
        { { "--version" }, [] (const RenderOptions& options) { EXPECT_TRUE (options.showVersion); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        RenderOptions options;
        // Every case here must parse; refused command lines are checked through the tool's exit
        // code and message in RenderToolTest.
        const auto result = RenderOptions::parse (c.arguments, options);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        c.check (options);
    }
}

TEST (RenderOptions, ValuesAreReadInEachParametersOwnTerms)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };

    // IDs ignore case, choices take a name in any case or an index, and switches take on, off,
    // true, 1 or 0. Numbers take exponents, a leading dot and a plus sign. Some values land on two
    // decimals: 3.333 becomes 3.33, 359.999 becomes 360 and 49.375 becomes 49.38.
    const Case cases[] = {
        { "depth", "3.333", 3.33f }, { "DEPTH", "10", 10.0f },       { "mix", "0", 0.0f },
        { "mix", "1e2", 100.0f },    { "freq", ".25", 0.25f },       { "trim", "-12", -12.0f },
        { "trim", "+4.5", 4.5f },    { "phase", "359.999", 360.0f }, { "waveshape", "random", 2.0f },
        { "waveshape", "1", 1.0f },  { "time", "LONG", 2.0f },       { "time", "medium", 1.0f },
        { "onoff", "off", 0.0f },    { "onoff", "1", 1.0f },         { "sheen", "On", 1.0f },
        { "sheen", "true", 1.0f },   { "onoff", "0", 0.0f },         { "lfomix", "49.375", 49.38f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + "=" + c.text);
        WendleAudioProcessor processor; // every expected value differs from the default

        ParameterAssignment assignment;
        const auto result = ParameterAssignment::parse (processor, c.id, c.text, assignment);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        // The value is read back only after apply, so parse and apply together must leave the
        // expected value in the processor.
        assignment.apply();

        // Lowercased because input IDs such as DEPTH differ in case from the parameter's own ID
        // used for the lookup.
        EXPECT_NEAR (parameterValue (processor, juce::String (c.id).toLowerCase()), c.expected, 1.0e-5f);
    }
}
} // namespace
