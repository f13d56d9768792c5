/*
 * Checks the editor's periodic update. After a tick, the waveshape and time button rows mirror
 * their parameters, the meters show the square roots of the processor's output levels, and the
 * trim menu's digital or analog choice reaches the processor's softClipEnabled flag. Each test
 * drives the fixture's editor and processor directly, calling tick and deliverMessages to move
 * time forward. Some tests close and reopen the editor with editor.reset and openEditor to check
 * what survives. A row is read as a string of toggle states, one character per button, and
 * compared against rowStates.
 */
#include "EditorTest.h"
#include "MouseTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <utility>

namespace
{
/** Counts the clicks a button reports to its listeners, as its onClick would run. */
struct ClickCounter : juce::Button::Listener
{
    // Counts every call, whichever button it comes from, because the counter is attached to all
    // buttons of both rows.
    void buttonClicked (juce::Button*) override
    {
        ++clicks;
    }

    int clicks = 0;
};

using EditorTimerTest = EditorTest;

// Expected row strings, indexed by a choice's value: choice 1 turns on only the middle button,
// giving "010".
const char* const rowStates[] = { "100", "010", "001" };

/** Right-clicks the Trim knob and answers its menu with the item's ID (0 dismisses it). */
void chooseFromTrimMenu (CustomSlider& trimSlider, int itemId)
{
    // Replaces the menu display, so no popup opens and the chosen ID is handed back before the
    // press returns.
    trimSlider.showContextMenu =
        [itemId] (juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)> chosen)
    { chosen (itemId); };
    // A right-button press opens the trim menu; the modifier counts as held only during this call.
    pressMouseOn (trimSlider, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
}
} // namespace

TEST_F (EditorTimerTest, FirstTickShowsTheChoicesTheParametersHold)
{
    // Closed first so the parameters are set before any editor exists, and the new editor has to
    // read them rather than be told of a change.
    editor.reset();
    setParameter (processor, "waveshape", 2.0f);
    setParameter (processor, "time", 1.0f);
    openEditor();

    // Before the first tick both rows still show their first button, so building the editor alone
    // does not sync them.
    EXPECT_EQ (rowState (shapeButtons()), "100");
    EXPECT_EQ (rowState (rangeButtons()), "100");

    tick();

    // Waveshape 2 lights the third shape button and time 1 lights the second range button.
    EXPECT_EQ (rowState (shapeButtons()), "001");
    EXPECT_EQ (rowState (rangeButtons()), "010");
}

TEST_F (EditorTimerTest, ChangesFromTheHostShowOnTheButtonsAfterOneTick)
{
    // The first tick is taken before listening, so the initial sync is not counted.
    tick();

    ClickCounter counter;
    for (auto* button : shapeButtons())
        button->addListener (&counter);
    for (auto* button : rangeButtons())
        button->addListener (&counter);

    const struct
    {
        const char* parameterId;
        float value;
        bool shapeRow;
    } changes[] = {
        { "waveshape", 2.0f, true }, { "waveshape", 1.0f, true }, { "waveshape", 0.0f, true },
        { "time", 2.0f, false },     { "time", 0.0f, false },     { "time", 1.0f, false },
    };

    for (const auto& change : changes)
    {
        setParameter (processor, change.parameterId, change.value);
        tick();

        const auto row = change.shapeRow ? shapeButtons() : rangeButtons();
        // The value cast to int indexes rowStates, so time 2.0 expects "001".
        EXPECT_EQ (rowState (row), rowStates[(int) change.value]) << change.parameterId << " " << change.value;
    }

    // Ticks may change toggle states but must not reach listeners as clicks.
    EXPECT_EQ (counter.clicks, 0);

    // Detached before counter is destroyed, so no button keeps a pointer to it.
    for (auto* button : shapeButtons())
        button->removeListener (&counter);
    for (auto* button : rangeButtons())
        button->removeListener (&counter);
}

TEST_F (EditorTimerTest, ClickingAButtonSetsItsParameter)
{
    tick();

    for (const auto shapeRow : { true, false })
    {
        const auto row = shapeRow ? shapeButtons() : rangeButtons();
        auto& box = shapeRow ? waveshapeBox() : timeBox();
        const auto* parameterId = shapeRow ? "waveshape" : "time";

        // Index 1 appears twice to check that clicking the button already on keeps it selected.
        for (const auto index : { 2, 1, 1, 0 })
        {
            row[(size_t) index]->triggerClick();
            deliverMessages();

            // Box, parameter and row must all agree on the clicked index before any tick.
            EXPECT_EQ (box.getSelectedItemIndex(), index) << parameterId << " " << index;
            EXPECT_EQ (parameterValue (processor, parameterId), (float) index) << parameterId << " " << index;
            EXPECT_EQ (rowState (row), rowStates[index]) << parameterId << " " << index;

            // The next tick must not put the row back to an older value.
            tick();
            EXPECT_EQ (rowState (row), rowStates[index]) << parameterId << " " << index;
        }
    }
}

TEST_F (EditorTimerTest, MetersShowTheSquareRootOfTheOutputLevels)
{
    const struct
    {
        float left, right;
    } levels[] = { { 0.0f, 0.0f }, { 0.25f, 0.04f }, { 1.0f, 0.5f }, { 2.25f, 0.0f } };

    // The pair {2.25, 0} shows the meter value is not clipped here: its square root, 1.5, is
    // passed on as it is.
    for (const auto& level : levels)
    {
        processor.meterLevelLeft = level.left;
        processor.meterLevelRight = level.right;
        tick();

        EXPECT_FLOAT_EQ (meterLeft().level, std::sqrt (level.left));
        EXPECT_FLOAT_EQ (meterRight().level, std::sqrt (level.right));
    }

    processor.meterLevelLeft = 0.25f;
    tick();
    // Exact equality holds because the square root of 0.25 is exactly 0.5 in float.
    EXPECT_EQ (meterLeft().level, 0.5f);
}

TEST_F (EditorTimerTest, DigitalOrAnalogReachesTheProcessorAtTheNextTick)
{
    setParameter (processor, "trim", 4.5f);
    tick();
    // With trim at 4.5 the first tick leaves soft clipping on.
    EXPECT_TRUE (processor.softClipEnabled);

    chooseFromTrimMenu (trimSlider(), 1);
    // The menu choice waits in the editor until the next tick, so the processor has not changed
    // yet.
    EXPECT_TRUE (processor.softClipEnabled);
    tick();
    EXPECT_FALSE (processor.softClipEnabled);

    // ID 0 means the menu was dismissed, so the earlier digital choice stays.
    chooseFromTrimMenu (trimSlider(), 0);
    tick();
    EXPECT_FALSE (processor.softClipEnabled);

    chooseFromTrimMenu (trimSlider(), 2);
    tick();
    EXPECT_TRUE (processor.softClipEnabled);
    // Choosing analog leaves the trim value itself untouched.
    EXPECT_EQ (parameterValue (processor, "trim"), 4.5f);
}

TEST_F (EditorTimerTest, ReopenedWindowKeepsTheDigitalOrAnalogChoice)
{
    // Digital, analog, then digital again, so each reopened editor must start in the mode last
    // chosen and not in a fixed default.
    for (const auto& [itemId, analog] : { std::pair { 1, false }, std::pair { 2, true }, std::pair { 1, false } })
    {
        chooseFromTrimMenu (trimSlider(), itemId);
        tick();

        editor.reset();
        openEditor();
        EXPECT_EQ (trimSlider().analogMode, analog) << itemId;

        // Several ticks show the reopened editor keeps sending the same mode rather than an older
        // one.
        for (int ticks = 0; ticks < 3; ++ticks)
            tick();
        EXPECT_EQ (processor.softClipEnabled, analog) << itemId;
    }
}

TEST_F (EditorTimerTest, OpenWindowFollowsAChoiceMadeOutsideIt)
{
    // As a host restoring a project with the window open sets the processor's
    // choice: the window shows it and does not put its own back.
    tick();
    processor.softClipEnabled = false;
    tick();
    // The second tick checks that the editor does not push its own earlier mode back.
    tick();
    EXPECT_FALSE (processor.softClipEnabled);
    EXPECT_FALSE (trimSlider().analogMode);

    processor.softClipEnabled = true;
    tick();
    EXPECT_TRUE (trimSlider().analogMode);

    // The menu still decides after that.
    chooseFromTrimMenu (trimSlider(), 1);
    tick();
    EXPECT_FALSE (processor.softClipEnabled);
}

TEST_F (EditorTimerTest, WindowClosedWhileTheTrimMenuIsOpenIsLeftAlone)
{
    // Holds the menu's reply so it can be given after the editor is gone.
    std::function<void (int)> answer;
    trimSlider().showContextMenu =
        [&answer] (juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)> chosen)
    { answer = chosen; };

    pressMouseOn (trimSlider(), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    ASSERT_NE (answer, nullptr);
    editor.reset();
    // Answering digital after the window has closed must neither bring the editor back nor reach
    // the processor.
    answer (1);

    EXPECT_EQ (editor, nullptr);
    EXPECT_TRUE (processor.softClipEnabled);
}

TEST_F (EditorTimerTest, TimerRunsWhileTheMessageLoopDoes)
{
    processor.meterLevelLeft = 0.36f;
    // Running the real message loop must let the editor's timer fire on its own; a level of 0.36
    // becomes 0.6.
    runMessageLoopFor (120);

    EXPECT_FLOAT_EQ (meterLeft().level, 0.6f);
}
