#include "gui/WendleAudioProcessorEditor.h"

#include "processor/WendleAudioProcessor.h"

WendleAudioProcessorEditor::WendleAudioProcessorEditor (WendleAudioProcessor& processor,
                                                        juce::AudioProcessorValueTreeState&) :
    juce::AudioProcessorEditor (processor),
    genericEditor (processor)
{
    addAndMakeVisible (genericEditor);
    setSize (600, 400);
}

WendleAudioProcessorEditor::~WendleAudioProcessorEditor() = default;

void WendleAudioProcessorEditor::resized()
{
    genericEditor.setBounds (getLocalBounds());
}
