/*
 * Checks each factory preset in the table below against what it must hold: the exact bytes and
 * tree shape of its resource, its name, the parameter values a load gives, and where it sits in
 * the resource list. It also covers numbers outside the range, which load nothing. presetChildIds
 * is shared by the tree walk and the settings check, so position i means the same id in both.
 * setUnusualValues is applied before loads, so the values compared afterwards are the ones the
 * load leaves.
 */
#include "StateTestHelpers.h"
#include "state/FactoryPresets.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

namespace
{
/** The children of every preset, in stored order; also the column order of the settings below. */
const char* const presetChildIds[] = { "depth", "feed", "freq", "lfomix",    "mix",   "onoff",
                                       "phase", "time", "trim", "waveshape", "sheen", "test" };

// One row per preset. The size is compared exactly, so any change to a resource that alters its
// length fails the first test.
struct PresetExpectation
{
    int number;
    const char* name;
    int size;
    const char* textValueIds; // the parameters whose value is stored as text, not as a number
    // Eleven columns against twelve ids: the last id, "test", has no column, and its loaded value
    // is never compared.
    std::array<float, 11> settings;
};

// Example: rows 6 and 9 list no text ids, so every child of theirs except "test" must hold a
// double.
const PresetExpectation presets[] = {
    { 1, "Default", 456, "feed phase time trim", { 3, 0, 1, 0, 50, 1, 0, 0, 0, 0, 0 } },
    { 2, "Enhance That Pad", 468, "trim", { 0.7f, 7.53f, 1.21f, 9.78f, 100, 1, 360, 0, 0, 0, 1 } },
    { 3, "Gentle Wobble", 460, "phase time trim", { 0.39f, 0, 5, 0, 100, 1, 0, 0, 0, 0, 1 } },
    { 4, "Ghostly Helicopter", 464, "time trim", { 1.63f, 0, 5, 100, 100, 1, 360, 0, 0, 0, 0 } },
    { 5, "Metallic Flange", 460, "phase time trim", { 3.98f, 68.02f, 0.15f, 0, 100, 1, 0, 0, 0, 0, 0 } },
    { 6, "Mono Thickening Agent", 472, "", { 8.18f, 0, 0.58f, 7.15f, 50.41f, 1, 0, 2, 4.09f, 0, 0 } },
    { 7, "Stretched Resonace", 468, "trim", { 2.21f, 67.76f, 0.4f, 49.37f, 100, 1, 0, 2, 0, 2, 0 } },
    { 8, "Tape Wobble", 456, "feed phase time trim", { 10, 0, 1.01f, 8.73f, 100, 1, 0, 0, 0, 2, 0 } },
    { 9, "Vintage Vibe", 472, "", { 1.65f, 25.56f, 1.24f, 26.2f, 100, 1, 360, 1, 0, 1, 1 } },
    { 10, "Wide Chorus", 460, "feed time trim", { 3, 0, 1, 0, 100, 1, 360, 0, 0, 0, 0 } },
};
} // namespace

TEST (FactoryPreset, ResourcesHoldTheStoredTreesByteForByte)
{
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        const auto data = FactoryPresets::getData (preset.number);
        EXPECT_EQ ((int) data.getSize(), preset.size);

        const auto tree = juce::ValueTree::readFromData (data.getData(), data.getSize());
        // Streaming the decoded tree back must give the resource's own bytes, so the resource
        // holds nothing the tree would drop or encode differently.
        EXPECT_EQ (streamOf (tree), data);

        EXPECT_EQ (tree.getType().toString(), "Beef");
        EXPECT_EQ (tree.getNumProperties(), 0);
        // ASSERT ends the whole test on a mismatch, since the loop below indexes presetChildIds by
        // child position.
        ASSERT_EQ (tree.getNumChildren(), (int) std::size (presetChildIds));

        // Splits the row's list on whitespace; an empty list yields no ids.
        const auto textValueIds = juce::StringArray::fromTokens (preset.textValueIds, false);
        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            const auto child = tree.getChild (i);
            const juce::String id = presetChildIds[i];
            SCOPED_TRACE (id);

            EXPECT_EQ (child.getType().toString(), "PARAM");
            EXPECT_EQ (child.getNumChildren(), 0);
            // A failure ends the test, since the property names below are read by index 0 and 1.
            ASSERT_EQ (child.getNumProperties(), 2);
            EXPECT_EQ (child.getPropertyName (0).toString(), "id");
            EXPECT_EQ (child.getPropertyName (1).toString(), "value");
            EXPECT_EQ (child["id"].toString(), id);

            const auto& value = child["value"];
            if (id == "test" || textValueIds.contains (id))
            {
                EXPECT_TRUE (value.isString());
                // "test" holds the same text in every preset; every other text-valued id holds
                // "0.0".
                EXPECT_EQ (value.toString(), id == "test" ? "60.28999710083008" : "0.0");
            }
            else
            {
                EXPECT_TRUE (value.isDouble());
            }
        }
    }
}

TEST (FactoryPreset, PresetsFollowThePicturesInTheResourceList)
{
    const int numResources = BinaryData::namedResourceListSize;
    ASSERT_GE (numResources, FactoryPresets::numPresets);

    for (int number = 1; number <= FactoryPresets::numPresets; ++number)
    {
        // Preset resources must be the last numPresets entries, in number order. With 40 resources
        // and 10 presets, preset 3 is entry 40 - 10 + 3 - 1 = 32.
        const juce::String fileName =
            BinaryData::originalFilenames[numResources - FactoryPresets::numPresets + number - 1];
        // paddedLeft gives two digits, so 3 must start "03-" while 10 must start "10-".
        EXPECT_TRUE (fileName.startsWith (juce::String (number).paddedLeft ('0', 2) + "-")) << fileName;
    }
}

TEST (FactoryPreset, EachPresetLoadsItsSettings)
{
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        EXPECT_EQ (FactoryPresets::getName (preset.number), preset.name);

        WendleAudioProcessor processor;
        setUnusualValues (processor);
        // The values were changed first, so a parameter the preset leaves unset shows as a
        // mismatch.
        processor.loadFactoryPreset (preset.number);

        for (size_t i = 0; i < preset.settings.size(); ++i)
            EXPECT_NEAR (parameterValue (processor, presetChildIds[i]), preset.settings[i], 1.0e-4f)
                << presetChildIds[i];

        // loadFactoryPreset records the number it was given.
        EXPECT_EQ (processor.currentPresetId, preset.number);

        // A second load changes nothing.
        const auto once = saveState (processor);
        processor.loadFactoryPreset (preset.number);
        EXPECT_EQ (saveState (processor), once);
    }
}

TEST (FactoryPreset, NumbersOutsideOneToTenLoadNothingButAreRemembered)
{
    // Covers one below the range, one above it, and a negative number.
    for (const int number : { 0, 11, -1 })
    {
        SCOPED_TRACE (number);
        EXPECT_EQ (FactoryPresets::getName (number), juce::String());
        EXPECT_FALSE (FactoryPresets::read (number).isValid());

        WendleAudioProcessor processor;
        // Preset 3 is loaded first, so the currentPresetId check shows the out-of-range number
        // replaces an id already remembered.
        processor.loadFactoryPreset (3);
        setUnusualValues (processor);
        const auto before = saveState (processor);

        processor.loadFactoryPreset (number);
        // State is unchanged byte for byte, yet currentPresetId below still takes the rejected
        // number.
        EXPECT_EQ (saveState (processor), before);
        EXPECT_EQ (processor.currentPresetId, number);
    }
}
