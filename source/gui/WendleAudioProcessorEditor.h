#pragma once

#include "gui/AccessibleSlider.h"
#include "gui/CustomSlider.h"
#include "gui/LevelMeter.h"
#include "gui/OtherLookAndFeel.h"
#include "gui/TitledComboBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class WendleAudioProcessor;

/** The plug-in window: seven knobs, the shape and range button rows, the power
    and Sheen switches, the output meters and the preset menu, laid out in
    fractions of a window that scales between 600 x 400 and 750 x 500 at 3 : 2.
*/
class WendleAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    WendleAudioProcessorEditor (WendleAudioProcessor& processor, juce::AudioProcessorValueTreeState& valueTreeState);
    ~WendleAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Takes the file the user chose in a dialog, or an empty File when cancelled. */
    using FileAnswer = std::function<void (const juce::File&)>;

    /** Asks the user for a preset file to save to or load from and returns at
        once, so the host's window keeps running; the answer follows when the
        dialog closes. The editor may be gone by then. Tests replace it to
        answer without a display.
    */
    std::function<void (const juce::String& title, bool forSaving, FileAnswer)> choosePresetFile =
        [this] (const juce::String& title, bool forSaving, FileAnswer answer)
    { launchFileChooser (title, forSaving, std::move (answer)); };

    /** Tells the user why a preset file could not be saved or loaded. */
    std::function<void (const juce::String& message)> showPresetFailure = showFailureAlert;

private:
    // The tests reach the controls directly, without a window.
    friend class EditorTest;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonRow = std::array<juce::TextButton*, 3>;

    /** Overlay colours of an image button: normal, under the mouse, pressed. */
    struct ImageButtonColours
    {
        juce::Colour normal, over, down;
    };

    void timerCallback() override;

    void setUpKnob (juce::Slider& slider,
                    juce::Label& label,
                    const juce::String& caption,
                    const char* parameterId,
                    std::unique_ptr<SliderAttachment>& attachment,
                    const juce::String& suffix);
    void setUpImageButton (juce::ImageButton& button,
                           const juce::Image& picture,
                           const char* parameterId,
                           std::unique_ptr<ButtonAttachment>& attachment,
                           const ImageButtonColours& colours);
    void setUpButtonRow (const ButtonRow& row,
                         int radioGroup,
                         const std::array<const char*, 3>& pictograms,
                         juce::ComboBox& box,
                         int& pendingIndex,
                         const juce::String& rowName);
    void setUpKeyboardAndScreenReaders();
    ButtonRow shapeButtons();
    ButtonRow rangeButtons();

    void presetChosen();
    void showCurrentPreset();
    void updatePresetActions();
    void savePresetFile();
    void loadPresetFile();
    void savePresetTo (const juce::File& file);
    void loadPresetFrom (const juce::File& file);

    void launchFileChooser (const juce::String& title, bool forSaving, FileAnswer answer);
    static void showFailureAlert (const juce::String& message);

    // One look for every window of the process: a window that closes must not
    // take the look of the others with it. The last window to close frees it,
    // and the framework falls back to its own.
    juce::SharedResourcePointer<OtherLookAndFeel> otherLookAndFeel;
    juce::DropShadowEffect knobShadow;
    juce::ImageComponent logoImage;
    juce::ImageComponent titleImage;
    juce::ComponentBoundsConstrainer sizeConstrainer;
    LevelMeter meterLeft, meterRight;

    WendleAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& valueTreeState;

    AccessibleSlider mixSlider, feedbackSlider, depthSlider, frequencySlider, phaseSlider, lfoBlendSlider;
    CustomSlider trimSlider;

    juce::Label mixLabel, feedbackLabel, depthLabel, frequencyLabel, phaseLabel, lfoBlendLabel, trimLabel,
        delayTimeLabel, waveshapeLabel, sheenLabel;

    juce::ImageButton powerButton, sheenButton;

    juce::ComboBox waveshapeBox, timeBox;
    TitledComboBox presetBox;

    juce::TextButton sineButton, triangleButton, randomButton;
    juce::TextButton shortButton, mediumButton, longButton;

    std::unique_ptr<SliderAttachment> mixAttachment, feedAttachment, depthAttachment, freqAttachment, phaseAttachment,
        lfomixAttachment, trimAttachment;
    std::unique_ptr<ButtonAttachment> onoffAttachment, sheenAttachment;
    std::unique_ptr<ComboBoxAttachment> waveshapeAttachment, timeAttachment;

    int pendingWaveshapeIndex = -1;
    int pendingTimeIndex = -1;

    /** The processor's Digital/Analog choice as the last tick left it, to tell
        a change from outside (a restored host state) from one of the Trim menu.
    */
    bool lastSoftClipEnabled = true;

    /** The open file dialog; it closes, without an answer, with the editor. */
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WendleAudioProcessorEditor)
};
