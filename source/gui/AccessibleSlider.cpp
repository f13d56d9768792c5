#include "gui/AccessibleSlider.h"

#include <cmath>

namespace
{
constexpr double stepsPerRange = 100.0;
constexpr double stepsPerPage = 10.0;
constexpr double fineStepsPerStep = 10.0;

/** How far a drag with Shift held moves the slider, against one without: as
    much finer as Shift makes an arrow key's step.
*/
constexpr float fineDragRatio = (float) (1.0 / fineStepsPerStep);

/** The wheel delta the framework reports for one notch of a mouse wheel on
    Linux; on Windows a notch is a little more, 60 / 256.
*/
constexpr float wheelNotch = 50.0f / 256.0f;
} // namespace

/** The slider's value as screen readers read and set it: the number, the text
    the slider shows for it, and the range stepped by the keyboard step.
*/
class AccessibleSlider::ValueInterface : public juce::AccessibilityValueInterface
{
public:
    explicit ValueInterface (AccessibleSlider& sliderToWrap) : slider (sliderToWrap)
    {
    }

    bool isReadOnly() const override
    {
        return false;
    }

    double getCurrentValue() const override
    {
        return slider.getValue();
    }

    juce::String getCurrentValueAsString() const override
    {
        return slider.getTextFromValue (slider.getValue());
    }

    void setValue (double newValue) override
    {
        slider.moveTo (newValue);
    }

    void setValueAsString (const juce::String& newValue) override
    {
        slider.moveTo (slider.getValueFromText (newValue));
    }

    AccessibleValueRange getRange() const override
    {
        return { { slider.getMinimum(), slider.getMaximum() }, slider.getKeyboardStep() };
    }

private:
    AccessibleSlider& slider;
};

AccessibleSlider::SliderHandler::SliderHandler (AccessibleSlider& slider, juce::AccessibilityActions actions) :
    juce::AccessibilityHandler (slider,
                                juce::AccessibilityRole::slider,
                                std::move (actions),
                                Interfaces { std::make_unique<ValueInterface> (slider) })
{
}

AccessibleSlider::AccessibleSlider()
{
    setWantsKeyboardFocus (true);
    // Keys typed after a click on a knob still reach the host.
    setMouseClickGrabsKeyboardFocus (false);
    setUpValueBox();
}

AccessibleSlider::~AccessibleSlider() = default;

bool AccessibleSlider::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    if (!isEnabled() || modifiers.isCommandDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    const auto step = modifiers.isShiftDown() ? getFineStep() : getKeyboardStep();

    if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::rightKey))
        moveTo (getValue() + step);
    else if (key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::leftKey))
        moveTo (getValue() - step);
    else if (key.isKeyCode (juce::KeyPress::pageUpKey))
        moveTo (getValue() + stepsPerPage * step);
    else if (key.isKeyCode (juce::KeyPress::pageDownKey))
        moveTo (getValue() - stepsPerPage * step);
    else if (key.isKeyCode (juce::KeyPress::homeKey))
        moveTo (getMinimum());
    else if (key.isKeyCode (juce::KeyPress::endKey))
        moveTo (getMaximum());
    else
        return false;

    return true;
}

double AccessibleSlider::getKeyboardStep() const
{
    return juce::jmax (getInterval(), (getMaximum() - getMinimum()) / stepsPerRange);
}

double AccessibleSlider::getFineStep() const
{
    return juce::jmax (getInterval(), getKeyboardStep() / fineStepsPerStep);
}

void AccessibleSlider::mouseDown (const juce::MouseEvent& event)
{
    lastDragPosition = event.position;
    dragOffset = {};

    // A bar otherwise jumps to the mouse; a fine drag starts from the value where it is.
    if (event.mods.isShiftDown() && isBar())
    {
        const auto valuePosition = getPositionOfValue (getValue());
        dragOffset = isHorizontal() ? juce::Point<float> (valuePosition - event.position.x, 0.0f)
                                    : juce::Point<float> (0.0f, valuePosition - event.position.y);
    }

    juce::Slider::mouseDown (event.withNewPosition (event.position + dragOffset));
}

void AccessibleSlider::mouseDrag (const juce::MouseEvent& event)
{
    // The slider follows a position that moves as the mouse does, but only a
    // tenth as far while Shift is held. The distance built up stays when Shift
    // is let go, so neither pressing nor releasing it makes the value jump.
    const auto movement = event.position - lastDragPosition;
    lastDragPosition = event.position;

    if (event.mods.isShiftDown())
        dragOffset -= movement * (1.0f - fineDragRatio);

    juce::Slider::mouseDrag (event.withNewPosition (event.position + dragOffset));
}

void AccessibleSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!isEnabled() || !isScrollWheelEnabled())
    {
        // Passes it on to the window, as any slider does.
        juce::Slider::mouseWheelMove (event, wheel);
        return;
    }

    // A wheel turned during a drag leaves the value to the drag.
    if (event.mods.isAnyMouseButtonDown())
        return;

    const auto notches = takeWheelNotches (wheel);
    const auto step = event.mods.isShiftDown() ? getFineStep() : getKeyboardStep();
    const auto newValue = juce::jlimit (getMinimum(), getMaximum(), getValue() + notches * step);

    // At an end of the range the wheel tells the host nothing.
    if (newValue != getValue())
        moveTo (newValue);
}

int AccessibleSlider::takeWheelNotches (const juce::MouseWheelDetails& wheel)
{
    const auto amount = (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY) *
                        (wheel.isReversed ? -1.0f : 1.0f);

    if (!wheel.isSmooth)
    {
        // A mouse wheel's event is at least one notch, whatever delta the platform gives it.
        const auto notches = juce::jmax (1, juce::roundToInt (std::abs (amount) / wheelNotch));
        return amount > 0.0f ? notches : (amount < 0.0f ? -notches : 0);
    }

    pendingWheelNotches += amount / wheelNotch;
    const auto notches = (int) pendingWheelNotches;
    pendingWheelNotches -= (float) notches;
    return notches;
}

void AccessibleSlider::childrenChanged()
{
    juce::Slider::childrenChanged();
    setUpValueBox();
}

std::unique_ptr<juce::AccessibilityHandler> AccessibleSlider::createAccessibilityHandler()
{
    return std::make_unique<SliderHandler> (*this, juce::AccessibilityActions());
}

void AccessibleSlider::moveTo (double newValue)
{
    const ScopedDragNotification gesture (*this);
    setValue (newValue, juce::sendNotificationSync);
}

void AccessibleSlider::setUpValueBox()
{
    for (auto* child : getChildren())
    {
        child->setAccessible (false);
        child->setMouseClickGrabsKeyboardFocus (false);
    }
}
