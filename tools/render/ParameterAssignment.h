#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** One parameter of a processor and a value for it, read from text in the
    parameter's natural units: a number for a continuous parameter, a choice's
    text (any case) or index, and on/off, true/false or 1/0 for a switch.
*/
class ParameterAssignment
{
public:
    /** Finds the processor's parameter with the ID (any case) and reads the
        text as one of its values. A failed result names the wrong ID or value
        and what would be accepted: the IDs, the choices or the range.
    */
    static juce::Result parse (juce::AudioProcessor& processor,
                               const juce::String& id,
                               const juce::String& valueText,
                               ParameterAssignment& assignment);

    /** One line per parameter: its ID, the values it takes and its default. */
    static juce::String describeParameters (juce::AudioProcessor& processor);

    /** Sets the parameter as a host would, so the processor hears it at once. */
    void apply() const;

    juce::RangedAudioParameter* parameter = nullptr;

    /** In the parameter's natural units: a choice's index, a switch's 0 or 1. */
    float value = 0.0f;
};
