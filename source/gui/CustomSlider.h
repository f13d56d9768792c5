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
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** True after "Analog" was chosen, false after "Digital". The editor starts
        it at the processor's choice and its timer passes it on to the processor.
    */
    bool analogMode = true;

    /** Shows the context menu with the given options and returns at once, so
        the host's window keeps running; the chosen item's ID, 0 when dismissed,
        goes to the callback when the menu closes. The knob may be gone by
        then. Tests replace it to answer the menu without a display.
    */
    std::function<void (juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>)> showContextMenu =
        [] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> chosen)
    { menu.showMenuAsync (options, std::move (chosen)); };

private:
    enum MenuItemIds
    {
        digitalItemId = 1,
        analogItemId = 2
    };

    class Handler;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Shows the Digital/Analog menu; the choice made in it is taken when it closes. */
    void chooseOutput (const juce::PopupMenu::Options& options);

    /** The last press opened the menu: its drag, its release and a
        double-click it ends belong to the menu, not to the knob.
    */
    bool menuClick = false;
};
