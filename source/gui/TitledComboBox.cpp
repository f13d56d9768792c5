/*
 * Gives the combo box an accessibility handler of its own: role comboBox, with press and showMenu
 * both opening the popup, and a read-only text value that reports what the box currently shows.
 * Its state is marked expandable, and expanded only while the popup is open.
 */
#include "gui/TitledComboBox.h"

namespace
{
/** The text the box shows, read-only: choosing is done in its menu. */
class ShownText : public juce::AccessibilityTextValueInterface
{
public:
    explicit ShownText (juce::ComboBox& boxToRead) : box (boxToRead)
    {
    }

    bool isReadOnly() const override
    {
        return true;
    }

    juce::String getCurrentValueAsString() const override
    {
        return box.getText();
    }

    // Ignores any text, as isReadOnly promises; a choice is made only through the popup.
    void setValueAsString (const juce::String&) override
    {
    }

private:
    juce::ComboBox& box;
};
} // namespace

class TitledComboBox::Handler : public juce::AccessibilityHandler
{
public:
    explicit Handler (TitledComboBox& boxToWrap) :
        juce::AccessibilityHandler (
            boxToWrap,
            juce::AccessibilityRole::comboBox,
            juce::AccessibilityActions()
                .addAction (juce::AccessibilityActionType::press, [&boxToWrap] { boxToWrap.showPopup(); })
                .addAction (juce::AccessibilityActionType::showMenu, [&boxToWrap] { boxToWrap.showPopup(); }),
            Interfaces { std::make_unique<ShownText> (boxToWrap) }),
        box (boxToWrap)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        const auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
        // Checked on each query, so the reported state follows the popup as it opens and closes.
        return box.isPopupActive() ? state.withExpanded() : state.withCollapsed();
    }

private:
    TitledComboBox& box;
};

TitledComboBox::~TitledComboBox() = default;

std::unique_ptr<juce::AccessibilityHandler> TitledComboBox::createAccessibilityHandler()
{
    return std::make_unique<Handler> (*this);
}
