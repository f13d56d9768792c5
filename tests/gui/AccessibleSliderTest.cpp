/*
 * Tests a slider's keyboard handling and focus setup with the GoogleTest framework. Arrow, page
 * and Home/End keys move the value by a step worked out from the range, and each press is reported
 * as one begin/end gesture through the onDragStart and onDragEnd counters. Other keys, modifier
 * shortcuts and a disabled slider return false and change nothing. The step is a hundredth of the
 * range, but never finer than the interval. The knob takes focus by Tab but not by click, and its
 * value box stays out of accessibility.
 */
#include "gui/AccessibleSlider.h"

#include <gtest/gtest.h>

namespace
{
class AccessibleSliderTest : public testing::Test
{
protected:
    AccessibleSliderTest()
    {
        // The Trim knob's range: a step of 0.24 dB, a fine step of 0.024 snapped to 0.02.
        slider.setRange (-12.0, 12.0, 0.01);
        // Counting both ends lets each test check that a key press opens and closes exactly one
        // gesture.
        slider.onDragStart = [this] { ++gesturesStarted; };
        slider.onDragEnd = [this] { ++gesturesEnded; };
    }

    AccessibleSlider slider;
    int gesturesStarted = 0;
    int gesturesEnded = 0;
};

const juce::ModifierKeys noKeys;
const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };
} // namespace

TEST_F (AccessibleSliderTest, KeysMoveTheValueInStepsOfTheRangeEachAsOneGesture)
{
    // With the fixture's range the step is 24 / 100 = 0.24 and page keys move 10 steps (2.4). The
    // last two rows clamp at the ends: 11.9 + 0.24 = 12.14 becomes 12.0, and -11.0 - 2.4 = -13.4
    // becomes -12.0.
    const struct
    {
        int keyCode;
        juce::ModifierKeys modifiers;
        double from, to;
    } cases[] = {
        { juce::KeyPress::upKey, noKeys, 0.0, 0.24 },    { juce::KeyPress::rightKey, noKeys, 1.0, 1.24 },
        { juce::KeyPress::downKey, noKeys, 0.0, -0.24 }, { juce::KeyPress::leftKey, noKeys, -1.0, -1.24 },
        { juce::KeyPress::upKey, shift, 0.0, 0.02 },     { juce::KeyPress::downKey, shift, 0.5, 0.48 },
        { juce::KeyPress::pageUpKey, noKeys, 0.0, 2.4 }, { juce::KeyPress::pageDownKey, noKeys, 0.0, -2.4 },
        { juce::KeyPress::homeKey, noKeys, 3.0, -12.0 }, { juce::KeyPress::endKey, noKeys, 3.0, 12.0 },
        { juce::KeyPress::upKey, noKeys, 11.9, 12.0 },   { juce::KeyPress::pageDownKey, noKeys, -11.0, -12.0 },
    };

    for (const auto& c : cases)
    {
        // Setting the start value without notification leaves the key press as the only change
        // under test.
        slider.setValue (c.from, juce::dontSendNotification);
        const juce::KeyPress key (c.keyCode, c.modifiers, 0);
        const auto before = gesturesStarted;

        EXPECT_TRUE (slider.keyPressed (key)) << key.getTextDescription();
        EXPECT_NEAR (slider.getValue(), c.to, 1.0e-9) << key.getTextDescription() << " from " << c.from;
        EXPECT_EQ (gesturesStarted, before + 1) << key.getTextDescription();
        // Equal counts mean every gesture is closed before keyPressed returns.
        EXPECT_EQ (gesturesEnded, gesturesStarted);
    }

    // The key presses never change the range, so the step read after the loop is still 24 / 100.
    EXPECT_DOUBLE_EQ (slider.getKeyboardStep(), 0.24);
}

TEST_F (AccessibleSliderTest, OtherKeysAndShortcutsAreLeftToTheHost)
{
    slider.setValue (3.0, juce::dontSendNotification);

    // Returning false for these keys lets the host's shortcuts and text keys pass through.
    for (const auto& key : { juce::KeyPress (juce::KeyPress::spaceKey),
                             juce::KeyPress ('a'),
                             juce::KeyPress (juce::KeyPress::returnKey),
                             juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0),
                             juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::altModifier, 0),
                             juce::KeyPress (juce::KeyPress::homeKey, juce::ModifierKeys::commandModifier, 0) })
        EXPECT_FALSE (slider.keyPressed (key)) << key.getTextDescription();

    // A disabled slider refuses even a plain arrow.
    slider.setEnabled (false);
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));

    // Refused keys leave both the value and the gesture count untouched.
    EXPECT_EQ (slider.getValue(), 3.0);
    EXPECT_EQ (gesturesStarted, 0);
}

TEST_F (AccessibleSliderTest, StepIsAHundredthOfTheRangeButNeverFinerThanTheInterval)
{
    // For example, 0 to 5 gives 5 / 100 = 0.05, which is coarser than the 0.01 interval and is
    // kept. In 0 to 1, 0.01 is finer than the 0.5 interval, so 0.5 wins. An interval of 0 sets no
    // floor, so 10 / 100 = 0.1.
    const struct
    {
        double minimum, maximum, interval, step;
    } ranges[] = { { 0.0, 100.0, 0.01, 1.0 },
                   { 0.0, 360.0, 0.01, 3.6 },
                   { 0.0, 5.0, 0.01, 0.05 },
                   { 0.0, 1.0, 0.5, 0.5 },
                   { 0.0, 10.0, 0.0, 0.1 } };

    for (const auto& range : ranges)
    {
        slider.setRange (range.minimum, range.maximum, range.interval);
        EXPECT_DOUBLE_EQ (slider.getKeyboardStep(), range.step) << range.minimum << " ... " << range.maximum;
    }
}

TEST_F (AccessibleSliderTest, TheKnobJoinsTheTabOrderButAClickLeavesTheKeyboardAlone)
{
    EXPECT_TRUE (slider.getWantsKeyboardFocus());
    EXPECT_FALSE (slider.getMouseClickGrabsKeyboardFocus());

    // The value box, whatever style made it, is neither read out nor focused by a click.
    for (const auto style : { juce::Slider::TextBoxBelow, juce::Slider::TextBoxLeft })
    {
        slider.setTextBoxStyle (style, true, 70, 16);
        // ASSERT stops the test here so the loop below can't pass by finding no children.
        ASSERT_GT (slider.getNumChildComponents(), 0);
        for (auto* child : slider.getChildren())
        {
            EXPECT_FALSE (child->isAccessible());
            EXPECT_FALSE (child->getMouseClickGrabsKeyboardFocus());
        }
    }
}
