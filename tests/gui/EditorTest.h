#pragma once

#include "OwnXServer.h"
#include "MessageLoopHelpers.h"
#include "ProcessorTestHelpers.h"
#include "gui/WendleAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

/** An editor on a fresh processor, constructed without a window: nothing is
    put on the desktop, the timer is ticked by hand and asynchronous messages
    are delivered by running the message loop briefly. Tests that do open
    windows open them on an X server of the process's own, where no window
    or input of another test process can reach them.
*/
class EditorTest : public testing::Test, private OnOwnXServer
{
protected:
    using ButtonRow = WendleAudioProcessorEditor::ButtonRow;

    void SetUp() override
    {
        openEditor();
    }

    void TearDown() override
    {
        editor.reset();
        deliverMessages();
    }

    void openEditor()
    {
        editor = std::make_unique<WendleAudioProcessorEditor> (processor, processor.parameters);
    }

    /** Delivers pending asynchronous messages (clicks, change notifications, menu actions). */
    static void deliverMessages()
    {
        runMessageLoopFor (30);
    }

    void tick()
    {
        editor->timerCallback();
    }

    /** Every child of the editor by its member name. */
    std::map<juce::String, juce::Component*> components()
    {
        auto& e = *editor;
        return {
            { "mixSlider", &e.mixSlider },           { "trimSlider", &e.trimSlider },
            { "depthSlider", &e.depthSlider },       { "frequencySlider", &e.frequencySlider },
            { "feedbackSlider", &e.feedbackSlider }, { "phaseSlider", &e.phaseSlider },
            { "lfoBlendSlider", &e.lfoBlendSlider }, { "waveshapeLabel", &e.waveshapeLabel },
            { "sineButton", &e.sineButton },         { "triangleButton", &e.triangleButton },
            { "randomButton", &e.randomButton },     { "delayTimeLabel", &e.delayTimeLabel },
            { "shortButton", &e.shortButton },       { "mediumButton", &e.mediumButton },
            { "longButton", &e.longButton },         { "powerButton", &e.powerButton },
            { "sheenButton", &e.sheenButton },       { "meterLeft", &e.meterLeft },
            { "meterRight", &e.meterRight },         { "logoImage", &e.logoImage },
            { "titleImage", &e.titleImage },         { "presetBox", &e.presetBox },
            { "waveshapeBox", &e.waveshapeBox },     { "timeBox", &e.timeBox },
        };
    }

    /** The knobs and the LFO Blend bar with their captions. */
    std::map<juce::String, std::pair<juce::Slider*, juce::Label*>> sliders()
    {
        auto& e = *editor;
        return {
            { "Mix", { &e.mixSlider, &e.mixLabel } },       { "Feedback", { &e.feedbackSlider, &e.feedbackLabel } },
            { "Depth", { &e.depthSlider, &e.depthLabel } }, { "Frequency", { &e.frequencySlider, &e.frequencyLabel } },
            { "Phase", { &e.phaseSlider, &e.phaseLabel } }, { "LFO Blend", { &e.lfoBlendSlider, &e.lfoBlendLabel } },
            { "Trim", { &e.trimSlider, &e.trimLabel } },
        };
    }

    juce::Label& sheenLabel()
    {
        return editor->sheenLabel;
    }

    juce::ImageButton& sheenButton()
    {
        return editor->sheenButton;
    }

    CustomSlider& trimSlider()
    {
        return editor->trimSlider;
    }

    juce::ComboBox& waveshapeBox()
    {
        return editor->waveshapeBox;
    }

    juce::ComboBox& timeBox()
    {
        return editor->timeBox;
    }

    juce::ComboBox& presetBox()
    {
        return editor->presetBox;
    }

    ButtonRow shapeButtons()
    {
        return editor->shapeButtons();
    }

    ButtonRow rangeButtons()
    {
        return editor->rangeButtons();
    }

    LevelMeter& meterLeft()
    {
        return editor->meterLeft;
    }

    LevelMeter& meterRight()
    {
        return editor->meterRight;
    }

    /** Which buttons of a row are on, e.g. "010". */
    static std::string rowState (const ButtonRow& row)
    {
        std::string state;
        for (auto* button : row)
            state += button->getToggleState() ? '1' : '0';
        return state;
    }

    WendleAudioProcessor processor;
    std::unique_ptr<WendleAudioProcessorEditor> editor;
};
