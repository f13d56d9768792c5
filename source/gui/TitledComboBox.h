#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A combo box that screen readers name by its title and whose value is the
    text it shows. (The framework's own gives them the shown text as the name
    too, so a box that shows a preset's name would be called by that name.)
    It looks and behaves like any combo box.
*/
class TitledComboBox : public juce::ComboBox
{
public:
    ~TitledComboBox() override;

private:
    class Handler;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};
