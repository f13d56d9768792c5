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

    /** The element in a host state blob (the framework's binary block around
        XML text), or null if it holds none. Only plain XML reaches the
        framework's parser: elements with quoted attributes, text with the
        standard character references, comments and CDATA, nested no deeper
        than maximumXmlDepth. That parser loops forever on some damaged
        documents and recurses as deep as their elements nest.
    */
    static std::unique_ptr<juce::XmlElement> readHostState (const void* data, int sizeInBytes);

    /** Whether text is well-formed UTF-8 up to its first zero byte. The
        framework reads malformed sequences (overlong ones among them) one way
        and writes them another, so a state holding one would change by being
        saved and restored.
    */
    static bool isWellFormedUtf8 (const char* text, int numBytes);

    /** The state tree is two levels deep; this leaves room for any later form. */
    static constexpr int maximumXmlDepth = 16;

    /** Makes a tree the parameter state. A parameter that has no child in the
        tree keeps its current value and gets a child holding it, appended at
        the end.
    */
    static void replace (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree tree);
};
