#include "gui/WendleAudioProcessorEditor.h"

#include "gui/Palette.h"

#include "processor/ParameterIds.h"
#include "processor/WendleAudioProcessor.h"
#include "state/FactoryPresets.h"
#include "state/PresetFile.h"

#include <BinaryData.h>

#include <array>
#include <cmath>
#include <initializer_list>

namespace
{
const juce::Colour teal { Palette::teal };
const juce::Colour slate { Palette::slate };

constexpr const char* preferredTypeface = "Futura";

constexpr int savePresetItemId = 101;
constexpr int loadPresetItemId = 102;

constexpr int shapeRadioGroup = 1001;
constexpr int rangeRadioGroup = 1002;

constexpr int knobTextBoxWidth = 70;
constexpr int knobTextBoxHeight = 16;

using ButtonRow = std::array<juce::TextButton*, 3>;

/** Lights the row's button for a choice index and switches the others off,
    without notifying anyone. An index outside the row changes nothing.
*/
void showChoiceOnRow (const ButtonRow& row, int index)
{
    if (!juce::isPositiveAndBelow (index, (int) row.size()))
        return;

    for (int i = 0; i < (int) row.size(); ++i)
        if (i != index)
            row[(size_t) i]->setToggleState (false, juce::dontSendNotification);

    row[(size_t) index]->setToggleState (true, juce::dontSendNotification);
}

/** A click on a row's button: selects the matching item in the hidden box,
    whose attachment sets the parameter once the notification arrives, and
    remembers that the buttons already show it.
*/
void chooseFromRow (juce::ComboBox& box, int& pendingIndex, const ButtonRow& row, int index)
{
    box.setSelectedId (index + 1, juce::sendNotificationAsync);
    pendingIndex = index;
    showChoiceOnRow (row, index);
}

/** Keeps a row of buttons in step with its hidden box when the box changed
    other than through a click on the row.
*/
void followBox (const juce::ComboBox& box, int& pendingIndex, const ButtonRow& row)
{
    const auto index = box.getSelectedItemIndex();

    if (index == pendingIndex)
        return;

    showChoiceOnRow (row, index);
    pendingIndex = -1;
}
} // namespace

WendleAudioProcessorEditor::WendleAudioProcessorEditor (WendleAudioProcessor& processor,
                                                        juce::AudioProcessorValueTreeState& state) :
    juce::AudioProcessorEditor (processor),
    audioProcessor (processor), valueTreeState (state)
{
    // Another window may have made it the default already; setting it again
    // would make every open window rebuild its controls' text boxes.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &otherLookAndFeel.getObject())
        juce::LookAndFeel::setDefaultLookAndFeel (&otherLookAndFeel.getObject());

    // Some platforms draw no text at all for a missing family instead of
    // falling back, so Futura is asked for only where it is installed.
    if (juce::Font::findAllTypefaceNames().contains (preferredTypeface))
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (preferredTypeface);

    knobShadow.setShadowProperties (juce::DropShadow (juce::Colour (0x80000000), 10, { 5, 0 }));

    setUpKnob (mixSlider, mixLabel, "Mix", ParameterIds::mix, mixAttachment, "%");
    setUpKnob (feedbackSlider, feedbackLabel, "Feedback", ParameterIds::feed, feedAttachment, "%");
    setUpKnob (depthSlider, depthLabel, "Depth", ParameterIds::depth, depthAttachment, {});
    setUpKnob (frequencySlider, frequencyLabel, "Frequency", ParameterIds::freq, freqAttachment, "Hz");
    setUpKnob (phaseSlider, phaseLabel, "Phase", ParameterIds::phase, phaseAttachment, {});

    addAndMakeVisible (lfoBlendSlider);
    lfoBlendLabel.setText ("LFO Blend", juce::dontSendNotification);
    lfoBlendSlider.setTitle (lfoBlendLabel.getText());
    lfomixAttachment = std::make_unique<SliderAttachment> (valueTreeState, ParameterIds::lfomix, lfoBlendSlider);
    lfoBlendSlider.setSliderStyle (juce::Slider::LinearBar);
    lfoBlendSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    lfoBlendLabel.setJustificationType (juce::Justification::centredBottom);
    lfoBlendSlider.setTextValueSuffix ("%");
    lfoBlendLabel.attachToComponent (&lfoBlendSlider, false);

    setUpKnob (trimSlider, trimLabel, "Trim", ParameterIds::trim, trimAttachment, "dB");
    // A window that opens must not change the sound: it starts at the choice in force.
    trimSlider.analogMode = audioProcessor.softClipEnabled.load (std::memory_order_relaxed);
    lastSoftClipEnabled = trimSlider.analogMode;

    setUpImageButton (powerButton,
                      juce::ImageCache::getFromMemory (BinaryData::power_png, BinaryData::power_pngSize),
                      ParameterIds::onoff,
                      onoffAttachment,
                      { teal, juce::Colour (0xff599aa0), slate });
    setUpImageButton (sheenButton,
                      juce::ImageCache::getFromMemory (BinaryData::sparkles_png, BinaryData::sparkles_pngSize),
                      ParameterIds::sheen,
                      sheenAttachment,
                      { teal, teal, juce::Colours::white });

    sheenLabel.setText ("Sheen", juce::dontSendNotification);
    sheenLabel.setJustificationType (juce::Justification::centredBottom);
    sheenLabel.attachToComponent (&sheenButton, false);
    powerButton.setTitle ("Power");
    sheenButton.setTitle (sheenLabel.getText());

    // The hidden boxes carry the two choice parameters; the button rows drive them.
    addAndMakeVisible (waveshapeBox);
    waveshapeBox.addItemList ({ "Sine", "Triangle", "Random" }, 1);
    waveshapeAttachment = std::make_unique<ComboBoxAttachment> (valueTreeState, ParameterIds::waveshape, waveshapeBox);
    addAndMakeVisible (waveshapeLabel);
    waveshapeLabel.setText ("Waveshape", juce::dontSendNotification);
    waveshapeLabel.setJustificationType (juce::Justification::centredBottom);
    setUpButtonRow (shapeButtons(),
                    shapeRadioGroup,
                    { "drawSine", "drawTri", "drawRandom" },
                    waveshapeBox,
                    pendingWaveshapeIndex,
                    "waveshape");

    addAndMakeVisible (timeBox);
    timeBox.addItemList ({ "Short", "Medium", "Long" }, 1);
    timeAttachment = std::make_unique<ComboBoxAttachment> (valueTreeState, ParameterIds::time, timeBox);
    addAndMakeVisible (delayTimeLabel);
    delayTimeLabel.setText ("Delay Time", juce::dontSendNotification);
    delayTimeLabel.setJustificationType (juce::Justification::centredBottom);
    setUpButtonRow (rangeButtons(),
                    rangeRadioGroup,
                    { "drawShort", "drawMed", "drawLong" },
                    timeBox,
                    pendingTimeIndex,
                    "delay time");

    addAndMakeVisible (presetBox);
    presetBox.setTitle ("Preset");
    presetBox.addItem ("Save Preset As", savePresetItemId);
    presetBox.addItem ("Load Preset", loadPresetItemId);
    presetBox.addSeparator();
    presetBox.addSectionHeading ("FACTORY PRESETS:");
    for (int number = 1; number <= FactoryPresets::numPresets; ++number)
        presetBox.addItem (FactoryPresets::getName (number), number);
    showCurrentPreset();
    // Also here, so that re-choosing the preset a new window shows reloads it too.
    updatePresetActions();
    presetBox.onChange = [this] { presetChosen(); };

    for (auto* meter : { &meterLeft, &meterRight })
    {
        addAndMakeVisible (*meter);
        meter->setOpaque (true);
    }

    logoImage.setImage (juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize),
                        juce::RectanglePlacement::stretchToFit);
    titleImage.setImage (juce::ImageCache::getFromMemory (BinaryData::wordmark_png, BinaryData::wordmark_pngSize),
                         juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible (logoImage);
    addAndMakeVisible (titleImage);

    setResizable (true, true);
    sizeConstrainer.setSizeLimits (600, 400, 750, 500);
    sizeConstrainer.setFixedAspectRatio (1.5);
    setConstrainer (&sizeConstrainer);
    setSize (600, 400);
    setUpKeyboardAndScreenReaders();
    startTimer (33);
}

// The look-and-feel stays the process-wide default: the framework holds it
// weakly and falls back to its own once the last window has let it go.
WendleAudioProcessorEditor::~WendleAudioProcessorEditor() = default;

void WendleAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto w = (double) getWidth();
    const auto h = (double) getHeight();

    const auto area = [] (double x, double y, double width, double height) {
        return juce::Rectangle<float> { (float) x, (float) y, (float) width, (float) height };
    };
    const auto pixels = [] (double x, double y, double width, double height) {
        return juce::Rectangle<int> { (int) x, (int) y, (int) width, (int) height };
    };
    const auto gradient = [] (juce::uint32 from, double x1, double y1, juce::uint32 to, double x2, double y2)
    {
        return juce::ColourGradient { juce::Colour (from), (float) x1, (float) y1, juce::Colour (to),
                                      (float) x2,          (float) y2, false };
    };

    g.setGradientFill (gradient (Palette::panelTop, 0.0, 0.0, Palette::panelBottom, 0.0, h));
    g.fillRect (area (0.0, 0.0, w, h));

    g.setColour (slate);
    g.fillRect (pixels (0.2 * w, 0.0, 0.6 * w, 0.125 * h));

    // Shadows under the top bar and along the two columns.
    g.setGradientFill (gradient (0x4c000000, 0.0, 0.125 * h, 0x00000000, 0.0, 0.15 * h));
    g.fillRect (area (0.2 * w, 0.125 * h, 0.6 * w, 0.025 * h));
    g.setGradientFill (gradient (0x33000000, 0.2 * w, 0.0, 0x00000000, 0.225 * w, 0.0));
    g.fillRect (area (0.2 * w, 0.125 * h, 0.025 * w, 0.875 * h));
    g.setGradientFill (gradient (0x00000000, 0.79 * w, 0.0, 0x1a000000, 0.8 * w, 0.0));
    g.fillRect (area (0.79 * w, 0.125 * h, 0.01 * w, 0.875 * h));

    g.setGradientFill (gradient (0xffb8d0eb, 0.0, 0.0, 0xff98c3f3, 0.0, h));
    g.fillRect (area (0.0, 0.0, 0.2 * w, h));
    g.fillRect (pixels (0.8 * w, 0.0, 0.2 * w, h));

    g.setColour (juce::Colours::white);
    g.drawFittedText ("v1.0.1", pixels (0.255 * w, 0.05 * h, 0.1 * w, 0.1 * h), juce::Justification::centred, 1, 0.0f);
}

void WendleAudioProcessorEditor::resized()
{
    mixSlider.setBoundsRelative (0.0f, 0.725f, 0.2f, 0.25f);
    trimSlider.setBoundsRelative (0.8f, 0.725f, 0.2f, 0.25f);
    depthSlider.setBoundsRelative (0.1625f, 0.2f, 0.35f, 0.35f);
    frequencySlider.setBoundsRelative (0.4825f, 0.2f, 0.35f, 0.35f);
    feedbackSlider.setBoundsRelative (0.1625f, 0.625f, 0.35f, 0.35f);
    phaseSlider.setBoundsRelative (0.4825f, 0.625f, 0.35f, 0.35f);
    lfoBlendSlider.setBoundsRelative (0.025f, 0.55f, 0.15f, 0.08f);

    waveshapeLabel.setBoundsRelative (0.025f, 0.125f, 0.15f, 0.1f);
    sineButton.setBoundsRelative (0.025f, 0.23f, 0.05f, 0.08f);
    triangleButton.setBoundsRelative (0.075f, 0.23f, 0.05f, 0.08f);
    randomButton.setBoundsRelative (0.125f, 0.23f, 0.05f, 0.08f);

    delayTimeLabel.setBoundsRelative (0.025f, 0.285f, 0.15f, 0.1f);
    shortButton.setBoundsRelative (0.025f, 0.39f, 0.05f, 0.08f);
    mediumButton.setBoundsRelative (0.075f, 0.39f, 0.05f, 0.08f);
    longButton.setBoundsRelative (0.125f, 0.39f, 0.05f, 0.08f);

    powerButton.setBoundsRelative (0.85f, 0.015f, 0.1f, 0.1f);
    sheenButton.setBoundsRelative (0.45f, 0.525f, 0.1f, 0.1f);

    meterLeft.setBoundsRelative (0.85f, 0.125f, 0.05f, 0.525f);
    meterRight.setBoundsRelative (0.9f, 0.125f, 0.05f, 0.525f);

    logoImage.setBoundsRelative (0.2f, 0.0f, 0.083f, 0.125f);
    titleImage.setBoundsRelative (0.01f, 0.01f, 0.18f, 0.13f);
    presetBox.setBoundsRelative (0.5f, 0.0f, 0.3f, 0.125f);
}

void WendleAudioProcessorEditor::timerCallback()
{
    followBox (waveshapeBox, pendingWaveshapeIndex, shapeButtons());
    followBox (timeBox, pendingTimeIndex, rangeButtons());

    meterLeft.level = std::sqrt (audioProcessor.meterLevelLeft.load());
    meterLeft.repaint();
    meterRight.level = std::sqrt (audioProcessor.meterLevelRight.load());
    meterRight.repaint();

    // The choice also changes without the menu, when the host restores a state;
    // the window then follows it instead of putting its own back.
    const auto softClipEnabled = audioProcessor.softClipEnabled.load (std::memory_order_relaxed);

    if (softClipEnabled != lastSoftClipEnabled)
        trimSlider.analogMode = softClipEnabled;
    else if (softClipEnabled != trimSlider.analogMode)
        audioProcessor.softClipEnabled.store (trimSlider.analogMode, std::memory_order_relaxed);

    lastSoftClipEnabled = trimSlider.analogMode;
}

void WendleAudioProcessorEditor::setUpKnob (juce::Slider& slider,
                                            juce::Label& label,
                                            const juce::String& caption,
                                            const char* parameterId,
                                            std::unique_ptr<SliderAttachment>& attachment,
                                            const juce::String& suffix)
{
    addAndMakeVisible (slider);
    label.setText (caption, juce::dontSendNotification);
    attachment = std::make_unique<SliderAttachment> (valueTreeState, parameterId, slider);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, knobTextBoxWidth, knobTextBoxHeight);
    slider.setTextBoxIsEditable (false);
    label.setJustificationType (juce::Justification::centredBottom);
    slider.setTextValueSuffix (suffix);
    label.attachToComponent (&slider, false);
    slider.setComponentEffect (&knobShadow);
    slider.setTitle (caption);
}

void WendleAudioProcessorEditor::setUpImageButton (juce::ImageButton& button,
                                                   const juce::Image& picture,
                                                   const char* parameterId,
                                                   std::unique_ptr<ButtonAttachment>& attachment,
                                                   const ImageButtonColours& colours)
{
    addAndMakeVisible (button);
    attachment = std::make_unique<ButtonAttachment> (valueTreeState, parameterId, button);

    // Only the picture's shape shows, filled with the overlay colour of each state.
    button.setImages (false,
                      true,
                      true,
                      picture,
                      1.0f,
                      colours.normal,
                      picture,
                      1.0f,
                      colours.over,
                      picture,
                      1.0f,
                      colours.down,
                      0.0f);
    button.setClickingTogglesState (true);
}

void WendleAudioProcessorEditor::setUpButtonRow (const ButtonRow& row,
                                                 int radioGroup,
                                                 const std::array<const char*, 3>& pictograms,
                                                 juce::ComboBox& box,
                                                 int& pendingIndex,
                                                 const juce::String& rowName)
{
    for (size_t i = 0; i < row.size(); ++i)
    {
        addAndMakeVisible (*row[i]);
        row[i]->setRadioGroupId (radioGroup);
        row[i]->setButtonText (pictograms[i]);
        row[i]->setClickingTogglesState (true);
        // The button text names a pictogram; screen readers hear the choice, e.g. "Sine waveshape".
        row[i]->setTitle (box.getItemText ((int) i) + " " + rowName);
    }

    // The box only carries the parameter for the buttons: the keyboard never reaches it.
    box.setWantsKeyboardFocus (false);

    // The timer's first tick corrects this to the parameter's choice.
    row[0]->setToggleState (true, juce::dontSendNotification);

    for (size_t i = 0; i < row.size(); ++i)
        row[i]->onClick = [&box, &pendingIndex, row, index = (int) i]
        { chooseFromRow (box, pendingIndex, row, index); };
}

void WendleAudioProcessorEditor::setUpKeyboardAndScreenReaders()
{
    setTitle ("Wendle");
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    // Tab and screen readers go through the top bar, down the left column,
    // through the centre row by row and then to the right column.
    int position = 0;
    for (auto* control : std::initializer_list<juce::Component*> { &presetBox,
                                                                   &powerButton,
                                                                   &sineButton,
                                                                   &triangleButton,
                                                                   &randomButton,
                                                                   &shortButton,
                                                                   &mediumButton,
                                                                   &longButton,
                                                                   &lfoBlendSlider,
                                                                   &mixSlider,
                                                                   &depthSlider,
                                                                   &frequencySlider,
                                                                   &sheenButton,
                                                                   &feedbackSlider,
                                                                   &phaseSlider,
                                                                   &trimSlider })
        control->setExplicitFocusOrder (++position);

    // The rest only shows things: captions, whose text the controls' titles
    // carry, meters, pictures, the hidden boxes and the resize corner. Screen
    // readers skip them, and a click on them or on the background leaves the
    // keyboard where it was instead of handing it to the first control.
    setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : getChildren())
    {
        if (!child->getWantsKeyboardFocus())
        {
            child->setAccessible (false);
            child->setMouseClickGrabsKeyboardFocus (false);
        }
    }
}

WendleAudioProcessorEditor::ButtonRow WendleAudioProcessorEditor::shapeButtons()
{
    return { &sineButton, &triangleButton, &randomButton };
}

WendleAudioProcessorEditor::ButtonRow WendleAudioProcessorEditor::rangeButtons()
{
    return { &shortButton, &mediumButton, &longButton };
}

void WendleAudioProcessorEditor::presetChosen()
{
    const auto id = presetBox.getSelectedId();

    if (id == savePresetItemId)
    {
        savePresetFile();
    }
    else if (id == loadPresetItemId)
    {
        loadPresetFile();
    }
    else
    {
        audioProcessor.loadFactoryPreset (id);
        updatePresetActions();
    }
}

void WendleAudioProcessorEditor::showCurrentPreset()
{
    const auto index = presetBox.indexOfItemId (audioProcessor.currentPresetId);
    presetBox.setText (index >= 0 ? presetBox.getItemText (index) : juce::String(), juce::dontSendNotification);
}

void WendleAudioProcessorEditor::updatePresetActions()
{
    // Choosing the item that is already selected sends no change, so that item
    // carries an action that reloads its preset, putting back what was changed since.
    const auto selectedId = presetBox.getSelectedId();
    const SafePointer<WendleAudioProcessorEditor> safeThis (this);

    for (juce::PopupMenu::MenuItemIterator iterator (*presetBox.getRootMenu()); iterator.next();)
    {
        auto& item = iterator.getItem();

        if (item.itemID == selectedId)
            item.action = [safeThis]
            {
                if (safeThis != nullptr)
                    safeThis->audioProcessor.loadFactoryPreset (safeThis->presetBox.getSelectedId());
            };
        else
            item.action = nullptr;
    }
}

void WendleAudioProcessorEditor::savePresetFile()
{
    // The host may close the window while the dialog is open.
    choosePresetFile ("Save Preset As",
                      true,
                      [safeThis = SafePointer<WendleAudioProcessorEditor> (this)] (const juce::File& file)
                      {
                          if (safeThis != nullptr)
                              safeThis->savePresetTo (file);
                      });
}

void WendleAudioProcessorEditor::loadPresetFile()
{
    choosePresetFile ("Load Preset",
                      false,
                      [safeThis = SafePointer<WendleAudioProcessorEditor> (this)] (const juce::File& file)
                      {
                          if (safeThis != nullptr)
                              safeThis->loadPresetFrom (file);
                      });
}

void WendleAudioProcessorEditor::savePresetTo (const juce::File& file)
{
    if (file != juce::File())
        if (const auto saved = PresetFile::save (valueTreeState, file); saved.failed())
            showPresetFailure (saved.getErrorMessage());

    showCurrentPreset();
    updatePresetActions();
}

void WendleAudioProcessorEditor::loadPresetFrom (const juce::File& file)
{
    if (file == juce::File())
    {
        showCurrentPreset();
    }
    else if (const auto loaded = PresetFile::load (valueTreeState, file); loaded.failed())
    {
        // Nothing was loaded, so the box goes back to what it showed before.
        showPresetFailure (loaded.getErrorMessage());
        showCurrentPreset();
    }
    else
    {
        presetBox.setText (file.getFileName(), juce::dontSendNotification);
    }

    updatePresetActions();
}

void WendleAudioProcessorEditor::launchFileChooser (const juce::String& title, bool forSaving, FileAnswer answer)
{
    // No extension and no pattern: a preset file is whatever the user names it.
    fileChooser = std::make_unique<juce::FileChooser> (title, juce::File(), juce::String(), true, false, nullptr);

    const auto flags = forSaving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                       juce::FileBrowserComponent::warnAboutOverwriting
                                 : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    // Kept by the editor: closing the window closes the dialog, whose answer then goes nowhere.
    fileChooser->launchAsync (
        flags, [answer = std::move (answer)] (const juce::FileChooser& chooser) { answer (chooser.getResult()); });
}

void WendleAudioProcessorEditor::showFailureAlert (const juce::String& message)
{
    // Not tied to the editor, which the host may close while the alert is up.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Wendle", message);
}
