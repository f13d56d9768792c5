#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class WendleAudioProcessor;

/** The plug-in window. */
class WendleAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    WendleAudioProcessorEditor (WendleAudioProcessor& processor, juce::AudioProcessorValueTreeState& valueTreeState);
    ~WendleAudioProcessorEditor() override;

    void resized() override;

private:
    juce::GenericAudioProcessorEditor genericEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WendleAudioProcessorEditor)
};
