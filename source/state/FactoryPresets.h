#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The ten presets compiled into the plug-in, numbered 1 ... 10. The number is
    also the preset menu's item ID and the argument of loadFactoryPreset.
*/
class FactoryPresets
{
public:
    static constexpr int numPresets = 10;

    /** The menu text of preset 1 ... 10, or an empty string for any other number. */
    static juce::String getName (int presetNumber);

    /** The stored bytes of preset 1 ... 10, or an empty block for any other number. */
    static juce::MemoryBlock getData (int presetNumber);

    /** The state tree of preset 1 ... 10, or an invalid tree for any other number. */
    static juce::ValueTree read (int presetNumber);
};
