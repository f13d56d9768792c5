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

    /** The type of each parameter's child, with the properties "id" and "value". */
    static constexpr const char* parameterType = "PARAM";

    /** The root attribute of a host state that holds the output stage,
        written only for the "Digital" choice so that a state with the
        "Analog" one reads as every state saved before the choice was kept.
        The tree itself never holds it: presets carry the sound, not the
        output stage.
    */
    static constexpr const char* outputAttribute = "output";
    static constexpr const char* digitalOutput = "Digital";
    static constexpr const char* analogOutput = "Analog";

    /** The element in a host state blob (the framework's binary block around
        XML text), or null unless it has the shape of a saved state. Only
        plain XML reaches the framework's parser (see XmlParserGuard), and
        only an element of the saved shape reaches its tree conversion, which
        reads some attributes as binary data of the size they state.
    */
    static std::unique_ptr<juce::XmlElement> readHostState (const void* data, int sizeInBytes);

    /** Whether an element is shaped as a saved state: the root type in any
        case, no attribute but the output stage, and only parameter children,
        each with exactly an "id" and a "value", no content, and no "id" given
        twice.
    */
    static bool hasSavedShape (const juce::XmlElement& root);

    /** Makes a tree the parameter state. A parameter that has no child in the
        tree keeps its current value and gets a child holding it, appended at
        the end.
    */
    static void replace (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree tree);
};
