/*
 * Tests the plugin editor's accessibility once the editor sits in a desktop window. The tests
 * check each control's title, role, value and checked state, and that screen readers and Tab visit
 * the controls in the same order. They also check that values follow parameter changes in both
 * directions and that accessibility actions press, toggle and open menus. A last test checks that
 * a queued menu request is dropped when the editor is destroyed first. The announcements table
 * gives both the expected readout and the order, and the helpers wrap handler and value lookups.
 */
#include "EditorTest.h"
#include "XErrorsIgnored.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
/** The editor in a window of its own, which the framework's accessibility
    handlers need; nothing else differs from the windowless editor.
*/
class EditorAccessibilityTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // X errors are ignored before the window is created, so the ignoring covers that call.
        ignoreXErrors();
        editor->addToDesktop (0);
        tick();
    }

    static juce::AccessibilityHandler& handlerOf (juce::Component& component)
    {
        auto* handler = component.getAccessibilityHandler();
        // The failure message names the component whose handler is missing.
        EXPECT_NE (handler, nullptr) << component.getTitle();
        return *handler;
    }

    juce::Component& control (const char* name)
    {
        return *components().at (name);
    }

    static juce::String valueOf (juce::AccessibilityHandler& handler)
    {
        auto* value = handler.getValueInterface();
        // Controls without a value interface read as "(no value)", so a mismatch shows up as a
        // readable string difference.
        return value != nullptr ? value->getCurrentValueAsString() : "(no value)";
    }
};

/** The controls in the order Tab and screen readers visit them, with what a
    screen reader says of each in a new window: title, role and value.
*/
struct Announcement
{
    const char* name;
    const char* title;
    juce::AccessibilityRole role;
    const char* value;
};

// The row order is used as both the expected reading order and the expected Tab order, so moving a
// row changes both tests.
const Announcement announcements[] = {
    { "presetBox", "Preset", juce::AccessibilityRole::comboBox, "Default" },
    { "powerButton", "Power", juce::AccessibilityRole::button, "On" },
    { "sineButton", "Sine waveshape", juce::AccessibilityRole::radioButton, "On" },
    { "triangleButton", "Triangle waveshape", juce::AccessibilityRole::radioButton, "Off" },
    { "randomButton", "Random waveshape", juce::AccessibilityRole::radioButton, "Off" },
    { "shortButton", "Short delay time", juce::AccessibilityRole::radioButton, "On" },
    { "mediumButton", "Medium delay time", juce::AccessibilityRole::radioButton, "Off" },
    { "longButton", "Long delay time", juce::AccessibilityRole::radioButton, "Off" },
    { "lfoBlendSlider", "LFO Blend", juce::AccessibilityRole::slider, "0.00%" },
    { "mixSlider", "Mix", juce::AccessibilityRole::slider, "50.00%" },
    { "depthSlider", "Depth", juce::AccessibilityRole::slider, "3.00" },
    { "frequencySlider", "Frequency", juce::AccessibilityRole::slider, "1.00Hz" },
    { "sheenButton", "Sheen", juce::AccessibilityRole::button, "Off" },
    { "feedbackSlider", "Feedback", juce::AccessibilityRole::slider, "0.00%" },
    { "phaseSlider", "Phase", juce::AccessibilityRole::slider, "0.00" },
    { "trimSlider", "Trim", juce::AccessibilityRole::slider, "0.00dB" },
};
} // namespace

TEST_F (EditorAccessibilityTest, EveryControlIsNamedAndSaysItsValue)
{
    EXPECT_EQ (handlerOf (*editor).getTitle(), "Wendle");

    for (const auto& expected : announcements)
    {
        auto& handler = handlerOf (control (expected.name));

        EXPECT_EQ (handler.getTitle(), expected.title) << expected.name;
        EXPECT_EQ (handler.getRole(), expected.role) << expected.name;
        EXPECT_EQ (valueOf (handler), expected.value) << expected.name;
        EXPECT_FALSE (handler.isIgnored()) << expected.name;

        // Buttons and radio buttons must be checkable, and each counts as checked exactly when its
        // value reads "On".
        if (expected.role == juce::AccessibilityRole::radioButton || expected.role == juce::AccessibilityRole::button)
        {
            const auto state = handler.getCurrentState();
            EXPECT_TRUE (state.isCheckable()) << expected.name;
            EXPECT_EQ (state.isChecked(), juce::String (expected.value) == "On") << expected.name;
        }
    }

    // The Trim knob's description reports its output mode; choosing item 1 in its menu later
    // changes it to "Digital output".
    EXPECT_EQ (handlerOf (trimSlider()).getDescription(), "Analog output");
}

TEST_F (EditorAccessibilityTest, ScreenReadersAndTabVisitTheControlsInReadingOrderAndNothingElse)
{
    // focusOrder holds the titles of the named controls in table order, for comparison with the
    // Tab traversal.
    std::vector<juce::String> expectedTitles, titles, focusOrder;
    for (const auto& expected : announcements)
    {
        expectedTitles.push_back (expected.title);
        focusOrder.push_back (control (expected.name).getTitle());
    }

    // Captions, value boxes, meters, pictures and the hidden boxes are not read out on their own.
    for (auto* child : handlerOf (*editor).getChildren())
        titles.push_back (child->getTitle());
    // Only the editor's direct accessible children are compared, and they must match the table
    // exactly, with nothing extra.
    EXPECT_EQ (titles, expectedTitles);

    std::vector<juce::String> tabOrder;
    // The traverser returns the focusable components in the order Tab would visit them.
    for (auto* focusable : juce::KeyboardFocusTraverser().getAllComponents (editor.get()))
        tabOrder.push_back (focusable->getTitle());
    EXPECT_EQ (tabOrder, focusOrder);
}

TEST_F (EditorAccessibilityTest, ValuesChangeAsTheControlsDoAndSetTheParameters)
{
    auto& depth = handlerOf (control ("depthSlider"));
    auto* depthValue = depth.getValueInterface();
    ASSERT_NE (depthValue, nullptr);
    EXPECT_FALSE (depthValue->isReadOnly());
    EXPECT_DOUBLE_EQ (depthValue->getRange().getMinimumValue(), 0.0);
    EXPECT_DOUBLE_EQ (depthValue->getRange().getMaximumValue(), 10.0);
    // Depth runs from 0 to 10 in steps of 0.1.
    EXPECT_DOUBLE_EQ (depthValue->getRange().getInterval(), 0.1);

    // Setting through the accessibility interface writes the parameter, and the value reads back
    // with two decimals.
    depthValue->setValue (4.5);
    EXPECT_EQ (parameterValue (processor, "depth"), 4.5f);
    EXPECT_EQ (depthValue->getCurrentValueAsString(), "4.50");
    depthValue->setValueAsString ("7.25");
    EXPECT_EQ (parameterValue (processor, "depth"), 7.25f);

    // The mix slider's text follows a parameter change with no tick needed.
    setParameter (processor, "mix", 12.5f);
    EXPECT_EQ (valueOf (handlerOf (control ("mixSlider"))), "12.50%");

    // Waveshape 2 selects the third shape, Random; tick runs before the buttons' checked states
    // are read.
    setParameter (processor, "waveshape", 2.0f);
    tick();
    EXPECT_TRUE (handlerOf (control ("randomButton")).getCurrentState().isChecked());
    EXPECT_FALSE (handlerOf (control ("sineButton")).getCurrentState().isChecked());

    // The asynchronous notification needs its messages delivered before the preset box's value
    // changes.
    presetBox().setSelectedId (8, juce::sendNotificationAsync);
    deliverMessages();
    EXPECT_EQ (valueOf (handlerOf (control ("presetBox"))), "Tape Wobble");
}

TEST_F (EditorAccessibilityTest, ActionsWorkTheControls)
{
    // The helper checks that the action is offered, invokes it, and then drains messages so any
    // asynchronous effects land.
    const auto press = [] (juce::AccessibilityHandler& handler, juce::AccessibilityActionType action)
    {
        EXPECT_TRUE (handler.getActions().contains (action));
        EXPECT_TRUE (handler.getActions().invoke (action));
        deliverMessages();
    };

    press (handlerOf (control ("mediumButton")), juce::AccessibilityActionType::press);
    EXPECT_EQ (parameterValue (processor, "time"), 1.0f);
    // "010" shows that only the middle button in the row of three is on.
    EXPECT_EQ (rowState (rangeButtons()), "010");

    press (handlerOf (control ("powerButton")), juce::AccessibilityActionType::toggle);
    EXPECT_EQ (parameterValue (processor, "onoff"), 0.0f);
    EXPECT_EQ (valueOf (handlerOf (control ("powerButton"))), "Off");

    press (handlerOf (control ("sheenButton")), juce::AccessibilityActionType::press);
    EXPECT_EQ (parameterValue (processor, "sheen"), 1.0f);

    // The Trim knob's menu chooses the output as its right-click menu does.
    juce::Component* menuTarget = nullptr;
    // The replacement hook answers item 1 at once, so the accessibility menu makes the same choice
    // as a right-click.
    trimSlider().showContextMenu =
        [&menuTarget] (juce::PopupMenu&, const juce::PopupMenu::Options& options, std::function<void (int)> chosen)
    {
        menuTarget = options.getTargetComponent();
        chosen (1);
    };
    press (handlerOf (trimSlider()), juce::AccessibilityActionType::showMenu);
    EXPECT_EQ (menuTarget, &trimSlider());
    EXPECT_EQ (handlerOf (trimSlider()).getDescription(), "Digital output");
    tick();
    // Choosing Digital turns soft clipping off in the processor after a tick.
    EXPECT_FALSE (processor.softClipEnabled);

    auto& preset = handlerOf (presetBox());
    EXPECT_TRUE (preset.getCurrentState().isExpandable());
    EXPECT_TRUE (preset.getCurrentState().isCollapsed());
    // Checked before the menu's window opens: without a window manager nothing
    // holds the keyboard focus, and the open menu closes itself within
    // milliseconds.
    EXPECT_TRUE (preset.getActions().contains (juce::AccessibilityActionType::showMenu));
    EXPECT_TRUE (preset.getActions().invoke (juce::AccessibilityActionType::showMenu));
    EXPECT_TRUE (presetBox().isPopupActive());
    EXPECT_TRUE (preset.getCurrentState().isExpanded());
    deliverMessages();
    // The popup is closed so the test leaves no menu behind.
    presetBox().hidePopup();
    deliverMessages();
}

// A window closed before the screen reader's menu request is served is left alone.
TEST_F (EditorAccessibilityTest, WindowClosedBeforeTheTrimMenuOpensIsLeftAlone)
{
    bool menuShown = false;
    trimSlider().showContextMenu =
        [&menuShown] (juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)> chosen)
    {
        menuShown = true;
        chosen (1);
    };

    // Invoking showMenu only queues the request; the menu is not shown until messages are
    // delivered.
    handlerOf (trimSlider()).getActions().invoke (juce::AccessibilityActionType::showMenu);
    // Destroying the editor before delivery leaves the queued request with no window to serve.
    editor.reset();
    deliverMessages();

    EXPECT_FALSE (menuShown);
    // The request was dropped, so no menu appeared and the processor kept its analog soft
    // clipping.
    EXPECT_TRUE (processor.softClipEnabled);
}
