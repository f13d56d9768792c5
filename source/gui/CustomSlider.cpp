#include "gui/CustomSlider.h"

/** The knob as screen readers see it, with the Digital/Analog menu as its
    menu action and the choice in force as its description.
*/
class CustomSlider::Handler : public AccessibleSlider::SliderHandler
{
public:
    explicit Handler (CustomSlider& sliderToWrap) :
        SliderHandler (sliderToWrap,
                       juce::AccessibilityActions().addAction (juce::AccessibilityActionType::showMenu,
                                                               [&sliderToWrap] { showMenuLater (sliderToWrap); })),
        slider (sliderToWrap)
    {
    }

    juce::String getDescription() const override
    {
        return slider.analogMode ? "Analog output" : "Digital output";
    }

private:
    // The menu runs a nested message loop, which must not start inside the
    // platform's accessibility call.
    static void showMenuLater (CustomSlider& slider)
    {
        juce::MessageManager::callAsync (
            [safeSlider = juce::Component::SafePointer<CustomSlider> (&slider)]
            {
                if (safeSlider != nullptr)
                    safeSlider->chooseOutput (
                        juce::PopupMenu::Options().withTargetComponent (safeSlider.getComponent()));
            });
    }

    CustomSlider& slider;
};

CustomSlider::~CustomSlider() = default;

void CustomSlider::mouseDown (const juce::MouseEvent& event)
{
    // The live state, not the event's. Control-click opens the menu on every
    // platform, not only where it is the framework's popup-menu click.
    const auto modifiers = juce::ModifierKeys::getCurrentModifiersRealtime();

    if (!modifiers.isCtrlDown() && !modifiers.isRightButtonDown())
    {
        juce::Slider::mouseDown (event);
        return;
    }

    chooseOutput (juce::PopupMenu::Options());
}

bool CustomSlider::keyPressed (const juce::KeyPress& key)
{
    // The keyboard's usual way to a context menu.
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0))
    {
        chooseOutput (juce::PopupMenu::Options().withTargetComponent (this));
        return true;
    }

    return AccessibleSlider::keyPressed (key);
}

std::unique_ptr<juce::AccessibilityHandler> CustomSlider::createAccessibilityHandler()
{
    return std::make_unique<Handler> (*this);
}

void CustomSlider::chooseOutput (const juce::PopupMenu::Options& options)
{
    juce::PopupMenu menu;
    menu.addItem (digitalItemId, "Digital");
    menu.addItem (analogItemId, "Analog");

    // The menu runs a nested message loop in which the host may close the
    // window; neither the knob nor this function object may be used after that.
    const juce::Component::SafePointer<CustomSlider> safeThis (this);
    const auto show = showContextMenu;
    const auto result = show (menu, options);

    if (safeThis == nullptr)
        return;

    if (result == digitalItemId)
        analogMode = false;
    else if (result == analogItemId)
        analogMode = true;
}
