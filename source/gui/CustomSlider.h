#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The Trim knob: a rotary slider whose right-click or Control-click menu
    chooses between "Digital" and "Analog" (soft-clipped) output.
*/
class CustomSlider : public juce::Slider
{
public:
    ~CustomSlider() override;

    void mouseDown (const juce::MouseEvent& event) override;

    /** True after "Analog" was chosen, false after "Digital". The editor starts
        it at the processor's choice and its timer passes it on to the processor.
    */
    bool analogMode = true;

    /** Shows the context menu and returns the chosen item's ID, 0 when dismissed.
        Blocks until the menu closes; the knob may be gone by then. Tests replace
        it to answer the menu without a display.
    */
    std::function<int (juce::PopupMenu&)> showContextMenu = [] (juce::PopupMenu& menu) { return menu.show(); };

private:
    enum MenuItemIds
    {
        digitalItemId = 1,
        analogItemId = 2
    };
};
