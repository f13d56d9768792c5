/*
 * Checks how the editor lays out, labels and paints its children, working on the editor the
 * fixture builds without a window. The tests look controls up by member name through the fixture's
 * components() and sliders() maps, then compare bounds at the two ends of the size range, the
 * caption placement, and the constrainer's clamping to 600 x 400 to 750 x 500 at 3:2. They also
 * check value texts and the attachments that join sliders and image buttons to their parameters in
 * both directions, and sample painted pixels against the look's colours.
 */
#include "EditorTest.h"
#include "PixelTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// One row per child, keyed by the member name that components() uses; small is the bounds at 600 x
// 400 and large at 750 x 500.
struct ExpectedBounds
{
    const char* name;
    // For example, mixSlider's top at 290 of 400 becomes 362.5 of 500, and the half rounds to the
    // even 362.
    juce::Rectangle<int> small, large;
};

// At 600 x 400 and at 750 x 500; fractions of the size rounded to the nearest
// pixel, halves to even.
const ExpectedBounds layout[] = {
    { "mixSlider", { 0, 290, 120, 100 }, { 0, 362, 150, 125 } },
    { "trimSlider", { 480, 290, 120, 100 }, { 600, 362, 150, 125 } },
    { "depthSlider", { 98, 80, 210, 140 }, { 122, 100, 262, 175 } },
    { "frequencySlider", { 290, 80, 210, 140 }, { 362, 100, 262, 175 } },
    { "feedbackSlider", { 98, 250, 210, 140 }, { 122, 312, 262, 175 } },
    { "phaseSlider", { 290, 250, 210, 140 }, { 362, 312, 262, 175 } },
    { "lfoBlendSlider", { 15, 220, 90, 32 }, { 19, 275, 113, 40 } },
    { "waveshapeLabel", { 15, 50, 90, 40 }, { 19, 62, 113, 50 } },
    { "sineButton", { 15, 92, 30, 32 }, { 19, 115, 38, 40 } },
    { "triangleButton", { 45, 92, 30, 32 }, { 56, 115, 38, 40 } },
    { "randomButton", { 75, 92, 30, 32 }, { 94, 115, 38, 40 } },
    { "delayTimeLabel", { 15, 114, 90, 40 }, { 19, 142, 113, 50 } },
    { "shortButton", { 15, 156, 30, 32 }, { 19, 195, 38, 40 } },
    { "mediumButton", { 45, 156, 30, 32 }, { 56, 195, 38, 40 } },
    { "longButton", { 75, 156, 30, 32 }, { 94, 195, 38, 40 } },
    { "powerButton", { 510, 6, 60, 40 }, { 638, 8, 75, 50 } },
    { "sheenButton", { 270, 210, 60, 40 }, { 338, 262, 75, 50 } },
    { "meterLeft", { 510, 50, 30, 210 }, { 638, 62, 38, 262 } },
    { "meterRight", { 540, 50, 30, 210 }, { 675, 62, 38, 262 } },
    { "logoImage", { 120, 0, 50, 50 }, { 150, 0, 62, 62 } },
    { "titleImage", { 6, 4, 108, 52 }, { 8, 5, 135, 65 } },
    { "presetBox", { 300, 0, 180, 50 }, { 375, 0, 225, 62 } },
    // The hidden boxes carry the choice parameters and are never seen or hit.
    { "waveshapeBox", {}, {} },
    { "timeBox", {}, {} },
};

using EditorLayoutTest = EditorTest;
} // namespace

// The editor starts at its minimum size, and the loop then sets each end of the range in turn.
// Each child must have exactly the listed bounds, hang directly off the editor and be visible.
TEST_F (EditorLayoutTest, EveryComponentFollowsTheLayoutAtBothEndsOfTheSizeRange)
{
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 600, 400));

    for (const auto large : { false, true })
    {
        editor->setSize (large ? 750 : 600, large ? 500 : 400);
        const auto children = components();

        for (const auto& expected : layout)
        {
            // at() throws if a name in the table is missing from components(), so a renamed member
            // fails this test instead of being skipped.
            auto* component = children.at (expected.name);
            EXPECT_EQ (component->getBounds(), large ? expected.large : expected.small)
                << expected.name << " at " << editor->getWidth() << " x " << editor->getHeight();
            EXPECT_EQ (component->getParentComponent(), editor.get()) << expected.name;
            EXPECT_TRUE (component->isVisible()) << expected.name;
        }
    }
}

// A caption's bottom edge must equal its control's top, so the two touch with no gap and no
// overlap.
TEST_F (EditorLayoutTest, CaptionsSitAboveTheirControls)
{
    for (const auto& [caption, control] : sliders())
    {
        const auto& [slider, label] = control;
        EXPECT_EQ (label->getAttachedComponent(), slider) << caption;
        EXPECT_EQ (label->getParentComponent(), editor.get()) << caption;
        EXPECT_EQ (label->getBottom(), slider->getY()) << caption;
    }

    EXPECT_EQ (sheenLabel().getAttachedComponent(), &sheenButton());
    EXPECT_EQ (sheenLabel().getBottom(), sheenButton().getY());
}

// The constrainer must clamp any request into the size range while holding width at 1.5 times
// height.
TEST_F (EditorLayoutTest, SizeStaysWithinItsLimitsAtThreeToTwo)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_EQ (constrainer->getMinimumWidth(), 600);
    EXPECT_EQ (constrainer->getMinimumHeight(), 400);
    EXPECT_EQ (constrainer->getMaximumWidth(), 750);
    EXPECT_EQ (constrainer->getMaximumHeight(), 500);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.5);

    // What a host or the resize corner asks for, and what the window becomes.
    const struct
    {
        int width, height;
        int expectedWidth, expectedHeight;
    } requests[] = {
        { 300, 200, 600, 400 }, { 2000, 1500, 750, 500 }, { 660, 440, 660, 440 },
        { 720, 400, 720, 480 }, { 600, 500, 750, 500 },   { 600, 300, 600, 400 },
    };

    for (const auto& request : requests)
    {
        // Starting each request from the same size makes its result depend only on the request,
        // not on the previous case.
        editor->setBounds (0, 0, 600, 400);
        editor->setBoundsConstrained ({ 0, 0, request.width, request.height });

        EXPECT_EQ (editor->getWidth(), request.expectedWidth) << request.width << " x " << request.height;
        EXPECT_EQ (editor->getHeight(), request.expectedHeight) << request.width << " x " << request.height;
    }

    // A grid of 21 widths by 17 heights. The one-pixel tolerance on the ratio allows for integer
    // rounding of sizes such as 660 x 440.
    for (int width = 100; width <= 1000; width += 45)
    {
        for (int height = 100; height <= 1000; height += 55)
        {
            editor->setBounds (0, 0, 660, 440);
            editor->setBoundsConstrained ({ 0, 0, width, height });

            const auto size = juce::String (width) + " x " + juce::String (height);
            EXPECT_TRUE (editor->getWidth() >= 600 && editor->getWidth() <= 750) << size;
            EXPECT_TRUE (editor->getHeight() >= 400 && editor->getHeight() <= 500) << size;
            EXPECT_NEAR (editor->getWidth(), 1.5 * editor->getHeight(), 1.0) << size;
        }
    }
}

// Each knob must show its caption centred at the bottom, carry its unit suffix, and stay linked to
// its parameter through the attachment.
TEST_F (EditorLayoutTest, ControlsShowTheirCaptionsAndValueTexts)
{
    const struct
    {
        const char* caption;
        const char* parameterId;
        const char* suffix;
    } knobs[] = {
        { "Mix", "mix", "%" },         { "Feedback", "feed", "%" }, { "Depth", "depth", "" },
        { "Frequency", "freq", "Hz" }, { "Phase", "phase", "" },    { "LFO Blend", "lfomix", "%" },
        { "Trim", "trim", "dB" },
    };

    auto controls = sliders();

    for (const auto& knob : knobs)
    {
        const auto& [slider, label] = controls.at (knob.caption);
        EXPECT_EQ (label->getText(), knob.caption);
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centredBottom) << knob.caption;
        EXPECT_EQ (slider->getTextValueSuffix(), knob.suffix) << knob.caption;

        // The attachment links the control to its parameter both ways.
        auto* parameter = processor.parameters.getParameter (knob.parameterId);
        const auto range = processor.parameters.getParameterRange (knob.parameterId);
        const auto target = range.convertFrom0to1 (0.75f);
        setParameter (processor, knob.parameterId, target);
        // The parameter may snap 75 % of the range to its step, so the slider is compared with the
        // snapped value.
        EXPECT_NEAR (slider->getValue(), range.snapToLegalValue (target), 1.0e-3) << knob.caption;
        // Moving the slider synchronously must reach the parameter at once, giving a normalised
        // value of 0.25.
        slider->setValue (range.convertFrom0to1 (0.25f), juce::sendNotificationSync);
        EXPECT_NEAR (parameter->getValue(), 0.25f, 1.0e-3f) << knob.caption;

        // A knob without a suffix must show a bare number, with only digits, a minus sign or a
        // point.
        const auto text = slider->getTextFromValue (slider->getValue());
        if (juce::String (knob.suffix).isNotEmpty())
            EXPECT_TRUE (text.endsWith (knob.suffix)) << knob.caption << ": " << text;
        else
            EXPECT_TRUE (text.containsOnly ("-0123456789.")) << knob.caption << ": " << text;
    }

    // The section captions are plain labels found by member name; the cast assumes that type.
    for (const auto& [caption, label] : { std::pair { "Waveshape", components().at ("waveshapeLabel") },
                                          std::pair { "Delay Time", components().at ("delayTimeLabel") } })
        EXPECT_EQ (dynamic_cast<juce::Label*> (label)->getText(), caption);

    EXPECT_EQ (sheenLabel().getText(), "Sheen");
}

// Only LFO Blend is a linear bar without a text box. Every other knob is a rotary drag with a 70 x
// 16 read-only box below it.
TEST_F (EditorLayoutTest, ValueTextsCannotBeTyped)
{
    for (const auto& [caption, control] : sliders())
    {
        auto* slider = control.first;

        if (caption == "LFO Blend")
        {
            EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
            EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearBar);
            continue;
        }

        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << caption;
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxBelow) << caption;
        EXPECT_EQ (slider->getTextBoxWidth(), 70) << caption;
        EXPECT_EQ (slider->getTextBoxHeight(), 16) << caption;
        EXPECT_FALSE (slider->isTextBoxEditable()) << caption;
    }
}

TEST_F (EditorLayoutTest, BackgroundIsPaintedWhereTheLayoutPutsIt)
{
    const auto image = paintToImage (*editor);

    const juce::Colour slate { 0xff2e3e40 };
    const juce::Colour columnTop { 0xffb8d0eb }, columnBottom { 0xff98c3f3 };
    // The side columns are a vertical gradient over the full 400-pixel height, so at y = 200 the
    // colour is halfway between top and bottom.
    const auto columnAt = [&] (int y) { return columnTop.interpolatedWith (columnBottom, (float) y / 400.0f); };

    EXPECT_TRUE (pixelNear (image, 250, 5, slate));
    EXPECT_TRUE (pixelNear (image, 290, 45, slate));
    for (const auto y : { 5, 200, 370 })
    {
        EXPECT_TRUE (pixelNear (image, 2, y, columnAt (y), 3));
        EXPECT_TRUE (pixelNear (image, 597, y, columnAt (y), 3));
    }

    // The centre below the top bar, darkened by the bar's shadow just under it.
    const auto centre = image.getPixelAt (310, 75);
    // Row 51 lies just below the 50-pixel top bar, inside its shadow, so it must be darker than
    // row 75 further down.
    const auto shadowed = image.getPixelAt (310, 51);
    EXPECT_TRUE (pixelNear (
        image, 310, 75, juce::Colour (0xff1b818c).interpolatedWith (juce::Colour (0xff166b74), 75.0f / 400.0f), 3));
    EXPECT_LT (shadowed.getBrightness(), centre.getBrightness());

    // A knob's disc and an empty meter.
    EXPECT_TRUE (pixelNear (image, 203, 142, slate));
    // This point lies inside the left meter; with no level shown it must match the empty colour
    // exactly, with zero tolerance.
    EXPECT_TRUE (pixelNear (image, 525, 155, juce::Colour (0xff98c3f3), 0));

    // Text shows: the version in white right of the logo, the captions in slate.
    const auto countPixels = [&image] (juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (pixelNear (image, x, y, colour, 16))
                    ++count;
        return count;
    };

    // This area starts one pixel right of the logo, which ends at x = 170.
    EXPECT_GT (countPixels ({ 171, 20, 42, 30 }, juce::Colours::white), 10);
    for (const auto* name : { "Mix", "Trim", "LFO Blend" })
        EXPECT_GT (countPixels (sliders().at (name).second->getBounds(), slate), 10) << name;
    EXPECT_GT (countPixels (components().at ("waveshapeLabel")->getBounds(), slate), 10);
}

TEST_F (EditorLayoutTest, PicturesShowAndImageButtonsSwitchTheirParameters)
{
    auto children = components();
    const struct
    {
        const char* name;
        int width, height;
    } pictures[] = { { "logoImage", 1080, 1080 }, { "titleImage", 932, 333 } };

    // Each picture must hold its image at the image's own pixel size, not scaled to the component.
    for (const auto& picture : pictures)
    {
        const auto image = dynamic_cast<juce::ImageComponent*> (children.at (picture.name))->getImage();
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (picture.width, picture.height)) << picture.name;
    }

    for (const auto& [name, parameterId] :
         { std::pair { "powerButton", "onoff" }, std::pair { "sheenButton", "sheen" } })
    {
        auto* button = dynamic_cast<juce::ImageButton*> (children.at (name));
        EXPECT_EQ (button->getNormalImage().getBounds(), juce::Rectangle<int> (1080, 1080)) << name;

        const auto before = parameterValue (processor, parameterId);
        // The button's toggle state mirrors the parameter: on exactly when the value is nonzero.
        EXPECT_EQ (button->getToggleState(), before != 0.0f) << name;

        button->triggerClick();
        // triggerClick delivers its click as a message, so the loop must run before the parameter
        // can change.
        deliverMessages();
        EXPECT_EQ (parameterValue (processor, parameterId), before != 0.0f ? 0.0f : 1.0f) << name;

        // Restoring the parameter from the processor's side checks the other direction: the button
        // must follow it back.
        setParameter (processor, parameterId, before);
        EXPECT_EQ (button->getToggleState(), before != 0.0f) << name;
    }
}
