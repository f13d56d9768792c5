#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A knob or bar that keyboard and screen-reader users can work. It takes part
    in the Tab order, though a mouse click leaves the keyboard where it was; the
    arrow keys move it by a hundredth of its range, Page Up and Page Down by a
    tenth, Shift with an arrow by a thousandth, and Home and End take it to its
    ends. Screen readers hear its title and the value text it shows, and step it
    as the arrow keys do.

    It looks like any slider and takes the mouse as one does, with the habits
    players expect: a drag moves a tenth as far while Shift is held, a notch of
    the wheel moves it by an arrow key's step (Shift by a Shift+arrow's), and a
    double-click returns it to the double-click value its parameter attachment
    sets, the parameter's default. Each of these reaches the host as one gesture.
*/
class AccessibleSlider : public juce::Slider
{
public:
    AccessibleSlider();
    ~AccessibleSlider() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void childrenChanged() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    /** The step of an arrow key or a screen reader's increment, in the slider's
        units: a hundredth of the range, never finer than the slider's interval.
    */
    double getKeyboardStep() const;

    /** The step of Shift with an arrow key or the wheel: a tenth of the
        keyboard step, never finer than the slider's interval.
    */
    double getFineStep() const;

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

    /** Whole wheel notches in an event; a trackpad's small movements add up to them. */
    int takeWheelNotches (const juce::MouseWheelDetails& wheel);

    /** Where the last mouse event of a drag was, and how far the position the
        slider is given lies from the mouse's after the movement made with
        Shift counted a tenth.
    */
    juce::Point<float> lastDragPosition, dragOffset;

    float pendingWheelNotches = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccessibleSlider)
};
