/*
 * Tests a rotary slider's Digital/Analog context menu. The fixture replaces the showContextMenu
 * hook with a recorder that lists the items, notes the anchor component and stores the choice
 * callback in answerMenu. This lets each test answer later, as a real menu would. Right-click,
 * Ctrl+left-click and Shift+F10 each open the menu. The tests check that analogMode changes only
 * when an item is answered, that menu clicks never drag the knob while plain clicks still do, and
 * that destroying the knob while its menu is pending is survived.
 */
#include "gui/CustomSlider.h"
#include "MouseTestHelpers.h"
#include "OwnXServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace
{
class CustomSliderTest : public testing::Test, private OnOwnXServer
{
protected:
    CustomSliderTest()
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setRange (-12.0, 12.0, 0.01);
        slider.setValue (3.5);
        // The bounds give the mouse helper an area to press on.
        slider.setBounds (0, 0, 120, 100);
        slider.onDragStart = [this] { ++dragsStarted; };
        slider.showContextMenu =
            [this] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> chosen)
        {
            ++menusShown;
            menuTarget = options.getTargetComponent();
            shownItems.clear();
            // Each item becomes "id text", with " disabled" or " ticked" added as needed, so "1
            // Digital" means item 1, enabled and unticked.
            for (juce::PopupMenu::MenuItemIterator iterator (menu); iterator.next();)
            {
                const auto& item = iterator.getItem();
                shownItems.add (juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " disabled") +
                                (item.isTicked ? " ticked" : ""));
            }
            menuOpen = true;
            // The choice is deferred: menuOpen stays true until a test calls answerMenu.
            answerMenu = [this, chosen]
            {
                menuOpen = false;
                // menuAnswer 0 stands for a dismissed menu, which must leave the mode alone.
                chosen (menuAnswer);
            };
        };
    }

    CustomSlider slider;
    /** Closes the open menu with menuAnswer, as the user's choice does later. */
    std::function<void()> answerMenu;
    bool menuOpen = false;
    int menuAnswer = 0;
    int menusShown = 0;
    int dragsStarted = 0;
    juce::StringArray shownItems;
    juce::Component* menuTarget = nullptr;
};

const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
const juce::ModifierKeys leftButtonWithControl { juce::ModifierKeys::leftButtonModifier |
                                                 juce::ModifierKeys::ctrlModifier };
const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
} // namespace

TEST_F (CustomSliderTest, StartsInAnalogMode)
{
    EXPECT_TRUE (slider.analogMode);
}

TEST_F (CustomSliderTest, RightClickOrControlClickChoosesDigitalOrAnalog)
{
    // Answer 1 means Digital (analogMode false) and 2 means Analog. Choosing the current mode or
    // answering 0 leaves analogMode as it was.
    const struct
    {
        juce::ModifierKeys modifiers;
        int answer;
        bool analogBefore, analogAfter;
    } cases[] = {
        { rightButton, 1, true, false },  { leftButtonWithControl, 1, true, false },
        { rightButton, 2, false, true },  { leftButtonWithControl, 2, false, true },
        { rightButton, 1, false, false }, { rightButton, 2, true, true },
        { rightButton, 0, true, true },   { leftButtonWithControl, 0, false, false },
    };

    // A plain click before, which leaves the knob ready for the drags of its own clicks.
    pressMouseOn (slider, leftButton, 0.0f);
    // The warm-up click may itself count a drag, so the counter is cleared and only the menu
    // clicks are judged.
    dragsStarted = 0;

    for (const auto& c : cases)
    {
        slider.analogMode = c.analogBefore;
        menuAnswer = c.answer;
        menusShown = 0;

        // The mouse moves on with the button held while the menu opens.
        pressMouseOn (slider, c.modifiers, -40.0f);

        EXPECT_EQ (menusShown, 1);
        EXPECT_EQ (shownItems, juce::StringArray ({ "1 Digital", "2 Analog" }));
        // A null target makes the menu open where the mouse is instead of at a component.
        EXPECT_EQ (menuTarget, nullptr) << "a mouse's menu opens at the mouse";
        ASSERT_TRUE (menuOpen) << "the click returns while the menu is open";
        EXPECT_EQ (slider.analogMode, c.analogBefore) << "nothing chosen yet";
        answerMenu();
        EXPECT_EQ (slider.analogMode, c.analogAfter) << "answer " << c.answer;

        // The knob neither starts a drag nor moves.
        EXPECT_EQ (dragsStarted, 0);
        // The value stays at 3.5 even though the mouse moved 40 with the button held, so a menu
        // click never turns into a drag.
        EXPECT_EQ (slider.getValue(), 3.5);
    }
}

TEST_F (CustomSliderTest, PlainClickWorksTheKnobWithoutAMenu)
{
    // With a plain left button, the same upward move drags the rotary knob and raises its value.
    pressMouseOn (slider, leftButton, -40.0f);

    EXPECT_EQ (menusShown, 0);
    EXPECT_EQ (dragsStarted, 1);
    EXPECT_GT (slider.getValue(), 3.5) << "dragged up";
    EXPECT_TRUE (slider.analogMode);
}

TEST_F (CustomSliderTest, KnobDestroyedWhileItsMenuIsOpenClosesTheMenuAndIsLeftAlone)
{
    auto owned = std::make_unique<CustomSlider>();
    owned->setBounds (0, 0, 120, 100);
    auto* raw = owned.get();
    std::function<void (int)> answer;
    // The options are copied so they can still be queried after the knob is gone.
    std::optional<juce::PopupMenu::Options> shownWith;
    owned->showContextMenu =
        [&] (juce::PopupMenu&, const juce::PopupMenu::Options& options, std::function<void (int)> chosen)
    {
        shownWith = options;
        answer = chosen;
    };

    pressMouseOn (*raw, rightButton);
    ASSERT_NE (answer, nullptr);
    // The options watch the knob, which is how the framework knows to close the menu when the knob
    // dies.
    EXPECT_FALSE (shownWith->hasWatchedComponentBeenDeleted());
    owned.reset();
    EXPECT_TRUE (shownWith->hasWatchedComponentBeenDeleted()) << "the framework closes the menu";
    // Calling the stale callback after deletion must not touch the freed knob; the test passes by
    // not crashing.
    answer (1);

    EXPECT_EQ (owned, nullptr);
}

TEST_F (CustomSliderTest, ShiftF10OpensTheMenuAtTheKnob)
{
    menuAnswer = 1;
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));

    EXPECT_EQ (menusShown, 1);
    EXPECT_EQ (shownItems, juce::StringArray ({ "1 Digital", "2 Analog" }));
    // A keyboard-opened menu is anchored to the knob, unlike the mouse menu at the pointer.
    EXPECT_EQ (menuTarget, &slider);
    ASSERT_TRUE (menuOpen);
    answerMenu();
    EXPECT_FALSE (slider.analogMode);
    EXPECT_EQ (slider.getValue(), 3.5);

    // Without Shift it is the host's key; the arrows still move the knob.
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress (juce::KeyPress::F10Key)));
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (menusShown, 1);
    // 3.5 + 0.24 = 3.74, with the step taken from the same -12 to 12 range.
    EXPECT_NEAR (slider.getValue(), 3.74, 1.0e-9);
}
