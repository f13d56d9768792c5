#include "gui/CustomSlider.h"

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

    juce::PopupMenu menu;
    menu.addItem (digitalItemId, "Digital");
    menu.addItem (analogItemId, "Analog");

    // The menu runs a nested message loop in which the host may close the
    // window; neither the knob nor this function object may be used after that.
    const juce::Component::SafePointer<CustomSlider> safeThis (this);
    const auto show = showContextMenu;
    const auto result = show (menu);

    if (safeThis == nullptr)
        return;

    if (result == digitalItemId)
        analogMode = false;
    else if (result == analogItemId)
        analogMode = true;
}
