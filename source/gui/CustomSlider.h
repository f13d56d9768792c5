#pragma once

#include "gui/AccessibleSlider.h"

#include <functional>
#include <memory>

/** The Trim knob: a rotary slider whose right-click or Control-click menu
    chooses between "Digital" and "Analog" (soft-clipped) output. Keyboard users
    open the menu with Shift+F10, screen-reader users with the knob's menu
    action; screen readers hear the choice in force as the knob's description.
*/
class CustomSlider : public AccessibleSlider
{
public:
    ~CustomSlider() override;

    void mouseDown (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** True after "Analog" was chosen, false after "Digital". The editor starts
        it at the processor's choice and its timer passes it on to the processor.
    */
    bool analogMode = true;

    /** Shows the context menu with the given options and returns the chosen
        item's ID, 0 when dismissed. Blocks until the menu closes; the knob may
        be gone by then. Tests replace it to answer the menu without a display.
    */
    std::function<int (juce::PopupMenu&, const juce::PopupMenu::Options&)> showContextMenu =
        [] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options) { return menu.showMenu (options); };

private:
    enum MenuItemIds
    {
        digitalItemId = 1,
        analogItemId = 2
    };

    class Handler;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Shows the Digital/Analog menu and takes the choice made in it. */
    void chooseOutput (const juce::PopupMenu::Options& options);
};
