#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A knob or bar that keyboard and screen-reader users can work. It takes part
    in the Tab order, though a mouse click leaves the keyboard where it was; the
    arrow keys move it by a hundredth of its range, Page Up and Page Down by a
    tenth, Shift with an arrow by a thousandth, and Home and End take it to its
    ends. Screen readers hear its title and the value text it shows, and step it
    as the arrow keys do. It looks and handles the mouse like any slider.
*/
class AccessibleSlider : public juce::Slider
{
public:
    AccessibleSlider();
    ~AccessibleSlider() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void childrenChanged() override;

    /** The step of an arrow key or a screen reader's increment, in the slider's
        units: a hundredth of the range, never finer than the slider's interval.
    */
    double getKeyboardStep() const;

protected:
    /** What screen readers are given: a slider named by the component's title,
        whose value is the slider's value text. Subclasses add actions and a
        description of their own.
    */
    class SliderHandler : public juce::AccessibilityHandler
    {
    public:
        SliderHandler (AccessibleSlider& slider, juce::AccessibilityActions actions);
    };

private:
    class ValueInterface;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Sets the value as one gesture, so the host records it as a single move. */
    void moveTo (double newValue);

    /** The value box only shows the slider's value: screen readers get that from
        the slider itself, and a click on the box leaves the keyboard where it
        was, as one on the knob does.
    */
    void setUpValueBox();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccessibleSlider)
};
