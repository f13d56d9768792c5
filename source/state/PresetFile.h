#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Preset files: the parameter state tree in the framework's binary tree
    format, nothing before or after it (the form of the factory presets).
    Both functions run on the message thread and return a message for the
    user when they fail.
*/
class PresetFile
{
public:
    /** Writes the current state to a file. The new content goes to a temporary
        file beside the target, which replaces the target only once complete,
        so a failed save leaves whatever was there before.
    */
    static juce::Result save (juce::AudioProcessorValueTreeState& parameters, const juce::File& file);

    /** Replaces the state with the tree in a file. A file that is empty or
        holds anything but one tree of the shape Wendle saves (the root type,
        parameter children with a text "id" and a plain "value", nothing
        else) is refused before the framework reads it, and the state is
        left as it was.
    */
    static juce::Result load (juce::AudioProcessorValueTreeState& parameters, const juce::File& file);
};
