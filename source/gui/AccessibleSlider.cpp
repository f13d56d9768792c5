#include "gui/AccessibleSlider.h"

namespace
{
constexpr double stepsPerRange = 100.0;
constexpr double stepsPerPage = 10.0;
constexpr double fineStepsPerStep = 10.0;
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

    const auto step =
        modifiers.isShiftDown() ? juce::jmax (getInterval(), getKeyboardStep() / fineStepsPerStep) : getKeyboardStep();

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
