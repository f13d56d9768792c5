#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The parameter state tree as the host state, the factory presets and preset
    files hold it.
*/
class StateTree
{
public:
    static constexpr const char* rootType = "Beef";

    /** Saved states are matched to the root type ignoring case, as the host
        state always has been.
    */
    static bool isRootType (const juce::String& type);

    /** Makes a tree the parameter state. A parameter that has no child in the
        tree keeps its current value and gets a child holding it, appended at
        the end.
    */
    static void replace (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree tree);
};
