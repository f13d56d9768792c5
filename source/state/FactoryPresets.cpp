/*
 * Maps preset numbers onto a table of names and embedded bytes. findPreset is the one range check,
 * so getName and getData give an empty result for any number outside 1 ... 10. read parses those
 * bytes into a state tree.
 */
#include "state/FactoryPresets.h"

#include <BinaryData.h>

namespace
{
struct Preset
{
    const char* name;
    const char* data;
    int size;
};

// Entry i is preset number i + 1, so the order here fixes each preset's menu item ID.
const Preset presets[FactoryPresets::numPresets] = {
    { "Default", BinaryData::_01default, BinaryData::_01defaultSize },
    { "Enhance That Pad", BinaryData::_02enhancethatpad, BinaryData::_02enhancethatpadSize },
    { "Gentle Wobble", BinaryData::_03gentlewobble, BinaryData::_03gentlewobbleSize },
    { "Ghostly Helicopter", BinaryData::_04ghostlyhelicopter, BinaryData::_04ghostlyhelicopterSize },
    { "Metallic Flange", BinaryData::_05metallicflange, BinaryData::_05metallicflangeSize },
    { "Mono Thickening Agent", BinaryData::_06monothickeningagent, BinaryData::_06monothickeningagentSize },
    { "Stretched Resonace", BinaryData::_07stretchedresonace, BinaryData::_07stretchedresonaceSize },
    { "Tape Wobble", BinaryData::_08tapewobble, BinaryData::_08tapewobbleSize },
    { "Vintage Vibe", BinaryData::_09vintagevibe, BinaryData::_09vintagevibeSize },
    { "Wide Chorus", BinaryData::_10widechorus, BinaryData::_10widechorusSize },
};

const Preset* findPreset (int presetNumber)
{
    if (presetNumber < 1 || presetNumber > FactoryPresets::numPresets)
        return nullptr;

    // For example, number 3 gives presets[2], "Gentle Wobble".
    return &presets[presetNumber - 1];
}
} // namespace

juce::String FactoryPresets::getName (int presetNumber)
{
    if (const auto* preset = findPreset (presetNumber))
        return preset->name;

    return {};
}

juce::MemoryBlock FactoryPresets::getData (int presetNumber)
{
    if (const auto* preset = findPreset (presetNumber))
        return { preset->data, (size_t) preset->size };

    return {};
}

juce::ValueTree FactoryPresets::read (int presetNumber)
{
    // An out-of-range number gives an empty block here, which reads back as the invalid tree the
    // header promises.
    const auto data = getData (presetNumber);
    return juce::ValueTree::readFromData (data.getData(), data.getSize());
}
