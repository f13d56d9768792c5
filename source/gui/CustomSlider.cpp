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
    // The menu's window opens after the platform's accessibility call has returned.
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

    menuClick = modifiers.isCtrlDown() || modifiers.isRightButtonDown();
    if (!menuClick)
    {
        AccessibleSlider::mouseDown (event);
        return;
    }

    chooseOutput (juce::PopupMenu::Options());
}

void CustomSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (!menuClick)
        AccessibleSlider::mouseDrag (event);
}

void CustomSlider::mouseUp (const juce::MouseEvent& event)
{
    if (!menuClick)
        AccessibleSlider::mouseUp (event);
}

void CustomSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    // Two quick menu clicks open the menu twice; they leave the knob where it is.
    if (!menuClick)
        AccessibleSlider::mouseDoubleClick (event);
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

    // The host may close the window while the menu is open; the menu closes with the knob.
    showContextMenu (menu,
                     options.withDeletionCheck (*this),
                     [safeThis = juce::Component::SafePointer<CustomSlider> (this)] (int result)
                     {
                         if (safeThis == nullptr)
                             return;

                         if (result == digitalItemId)
                             safeThis->analogMode = false;
                         else if (result == analogItemId)
                             safeThis->analogMode = true;
                     });
}
