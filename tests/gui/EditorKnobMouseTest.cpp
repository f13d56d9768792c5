#include "EditorTest.h"
#include "MouseTestHelpers.h"
#include "ParameterTable.h"
#include "XErrorsIgnored.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
/** What the host hears of one parameter, in order: "(" when a gesture begins,
    ")" when it ends and "v" for a change of value, a run of changes written once.
*/
class GestureLog : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureLog (juce::AudioProcessorParameter& parameterToWatch) : parameter (parameterToWatch)
    {
        parameter.addListener (this);
    }

    ~GestureLog() override
    {
        parameter.removeListener (this);
    }

    std::string text;

private:
    void parameterValueChanged (int, float) override
    {
        if (text.empty() || text.back() != 'v')
            text += 'v';
    }

    void parameterGestureChanged (int, bool gestureIsStarting) override
    {
        text += gestureIsStarting ? '(' : ')';
    }

    juce::AudioProcessorParameter& parameter;
};

/** The mouse and the modifier keys as the display hands them to a window:
    every event goes through the window's peer to the framework's mouse source,
    which tells presses, drags, double-clicks and wheel turns apart and finds
    the component under the mouse, as for the display's own events. Each event
    is stamped 20 ms after the one before, so that what makes a double-click
    does not depend on how fast the test runs. The keys held are also what the
    live modifier query reports.
*/
class WindowMouse
{
public:
    explicit WindowMouse (juce::Component& windowToDrive) :
        window (windowToDrive), displayModifiers (RealtimeModifiers::getNativeRealtimeModifiers)
    {
        RealtimeModifiers::getNativeRealtimeModifiers = [] { return juce::ModifierKeys::currentModifiers; };
    }

    ~WindowMouse()
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        RealtimeModifiers::getNativeRealtimeModifiers = displayModifiers;
    }

    /** Lets more time pass than a double-click may take. */
    void pause()
    {
        time += 1000;
    }

    /** Moves the mouse to the middle of a component, or to a point of its own. */
    void moveTo (juce::Component& component)
    {
        moveTo (component, component.getLocalBounds().getCentre().toFloat());
    }

    void moveTo (juce::Component& component, juce::Point<float> point)
    {
        position = window.getLocalPoint (&component, point);
        send();
    }

    void moveBy (float dx, float dy)
    {
        position += { dx, dy };
        send();
    }

    /** Presses or releases keys, Shift for example, as the display reports it:
        the window hears of the change before the mouse moves again.
    */
    void holdKeys (juce::ModifierKeys newKeys)
    {
        keys = newKeys;
        juce::ModifierKeys::currentModifiers = keys.withFlags (buttons.getRawFlags());
        window.getPeer()->handleModifierKeysChange();
    }

    void press (int button = juce::ModifierKeys::leftButtonModifier)
    {
        buttons = juce::ModifierKeys (button);
        send();
    }

    void release()
    {
        buttons = juce::ModifierKeys();
        send();
    }

    void click (int button = juce::ModifierKeys::leftButtonModifier)
    {
        press (button);
        release();
    }

    void doubleClick (int button = juce::ModifierKeys::leftButtonModifier)
    {
        click (button);
        click (button);
    }

    /** Turns the wheel by the framework's delta, a notch being 50 / 256 on Linux. */
    void turnWheel (float deltaY, bool smooth = false)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = deltaY;
        wheel.isSmooth = smooth;
        juce::ModifierKeys::currentModifiers = keys.withFlags (buttons.getRawFlags());
        window.getPeer()->handleMouseWheel (
            juce::MouseInputSource::InputSourceType::mouse, position, nextTime(), wheel);
    }

private:
    void send()
    {
        juce::ModifierKeys::currentModifiers = keys.withFlags (buttons.getRawFlags());
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                            position,
                                            juce::ModifierKeys::currentModifiers,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation,
                                            nextTime());
    }

    juce::int64 nextTime()
    {
        return time += 20;
    }

    juce::Component& window;
    std::function<juce::ModifierKeys()> displayModifiers;
    juce::Point<float> position;
    juce::ModifierKeys keys, buttons;
    juce::int64 time = juce::Time::currentTimeMillis();
};

const juce::ModifierKeys noKeys;
const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };

/** A notch of a mouse wheel as the framework reports it on Linux. */
constexpr float notch = 50.0f / 256.0f;

/** The framework's drag across a knob's whole range, in pixels. */
constexpr double knobDragExtent = 250.0;

/** The editor in a window of its own, worked with the mouse. */
class EditorKnobMouseTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ignoreXErrors();
        editor->addToDesktop (0);
        editor->setVisible (true);
        tick();
        mouse = std::make_unique<WindowMouse> (*editor);
    }

    void TearDown() override
    {
        mouse.reset();
        EditorTest::TearDown();
    }

    static const ParameterDescription& describe (const juce::String& caption)
    {
        for (const auto& description : parameterTable)
            if (caption == description.name)
                return description;
        throw std::invalid_argument (caption.toStdString());
    }

    juce::RangedAudioParameter& parameterOf (const juce::String& caption)
    {
        return *processor.parameters.getParameter (describe (caption).id);
    }

    juce::Slider& slider (const juce::String& caption)
    {
        return *sliders().at (caption).first;
    }

    /** Sets a control's parameter as the host would, before the mouse comes. */
    void setParameter (const juce::String& caption, double value)
    {
        auto& parameter = parameterOf (caption);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) value));
    }

    std::unique_ptr<WindowMouse> mouse;
};
} // namespace

TEST_F (EditorKnobMouseTest, DoubleClickReturnsEachKnobAndTheBarToItsDefault)
{
    for (const auto& [caption, controls] : sliders())
    {
        const auto& description = describe (caption);
        auto* control = controls.first;
        setParameter (caption, description.minimum + 0.75 * (description.maximum - description.minimum));
        GestureLog log (parameterOf (caption));

        mouse->pause();
        mouse->moveTo (*control);
        mouse->doubleClick();

        EXPECT_EQ (control->getValue(), description.defaultValue) << caption;
        EXPECT_EQ (parameterOf (caption).convertFrom0to1 (parameterOf (caption).getValue()), description.defaultValue)
            << caption;
        // Each press is a gesture of its own, as a touch in the host's touch
        // mode; a press on the bar also takes the bar to the mouse. The return
        // to the default is one more, after the second release.
        EXPECT_EQ (log.text, control->isBar() ? "(v)()(v)" : "()()(v)") << caption;
    }
}

TEST_F (EditorKnobMouseTest, TwoQuickMenuClicksOnTrimOpenTheMenuTwiceAndLeaveTheKnob)
{
    int menusShown = 0;
    trimSlider().showContextMenu = [&menusShown] (juce::PopupMenu&, const juce::PopupMenu::Options&, auto)
    { ++menusShown; };
    setParameter ("Trim", 5.0);
    GestureLog log (parameterOf ("Trim"));

    mouse->moveTo (trimSlider());
    mouse->doubleClick (juce::ModifierKeys::rightButtonModifier);
    mouse->pause();
    mouse->holdKeys (juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    mouse->doubleClick();
    mouse->holdKeys (noKeys);

    EXPECT_EQ (menusShown, 4);
    EXPECT_EQ (trimSlider().getValue(), 5.0);
    EXPECT_EQ (log.text, "");

    // A plain double-click still returns it to 0 dB.
    mouse->pause();
    mouse->doubleClick();
    EXPECT_EQ (trimSlider().getValue(), 0.0);
    EXPECT_EQ (menusShown, 4);
}

TEST_F (EditorKnobMouseTest, ShiftDragsATenthAsFarAndPressingOrReleasingShiftNeverJumps)
{
    struct Move
    {
        float pixels; // to the right; a knob also turns up with the mouse going right
        bool shiftHeld;
    };

    const struct
    {
        const char* caption;
        double start;
        bool shiftAtPress;
        std::vector<Move> moves;
    } cases[] = {
        { "Mix", 50.0, false, { { 40, false } } },
        { "Mix", 50.0, true, { { 40, true } } },
        { "Mix", 50.0, false, { { 20, false }, { 40, true }, { 20, false } } },
        { "Mix", 50.0, true, { { 40, true }, { 20, false }, { -40, true } } },
        { "Depth", 3.0, false, { { -30, true }, { 30, false } } },
        { "Trim", 0.0, true, { { 30, true }, { 30, false } } },
        { "LFO Blend", 30.0, true, { { 40, true }, { 10, false } } },
        { "LFO Blend", 30.0, false, { { 10, false }, { 30, true }, { -10, false } } },
    };

    constexpr float pixelsPerEvent = 5.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.caption << " from " << c.start << (c.shiftAtPress ? ", Shift" : ""));
        auto& control = slider (c.caption);
        const auto& description = describe (c.caption);
        const auto range = (double) (description.maximum - description.minimum);
        // A bar follows the mouse across its own width.
        const auto valuePerPixel = control.isBar() ? range / (control.getPositionOfValue (description.maximum) -
                                                              control.getPositionOfValue (description.minimum))
                                                   : range / knobDragExtent;

        setParameter (c.caption, c.start);
        GestureLog log (parameterOf (c.caption));

        mouse->pause();
        mouse->holdKeys (c.shiftAtPress ? shift : noKeys);
        mouse->moveTo (control);
        mouse->press();

        // A plain press puts the bar at the mouse; with Shift it stays where it was.
        if (!control.isBar() || c.shiftAtPress)
        {
            EXPECT_EQ (control.getValue(), c.start);
        }
        auto expected = control.getValue();

        for (const auto& move : c.moves)
        {
            const auto before = control.getValue();
            mouse->holdKeys (move.shiftHeld ? shift : noKeys);
            EXPECT_EQ (control.getValue(), before) << "Shift alone moves nothing";

            for (float moved = 0.0f; std::abs (moved) < std::abs (move.pixels);)
            {
                const auto step = std::copysign (pixelsPerEvent, move.pixels);
                mouse->moveBy (step, 0.0f);
                moved += step;
                expected += step * valuePerPixel * (move.shiftHeld ? 0.1 : 1.0);
                // Within the parameter's step of 0.01.
                ASSERT_NEAR (control.getValue(), expected, 0.006) << "after " << moved << " of " << move.pixels;
            }
        }

        mouse->release();
        mouse->holdKeys (noKeys);
        EXPECT_EQ (log.text, "(v)") << "one gesture";
    }
}

TEST_F (EditorKnobMouseTest, WheelNotchMovesByAnArrowKeysStepAndByAFineStepWithShift)
{
    const struct
    {
        const char* caption;
        double start;
        std::vector<float> deltas;
        bool smooth, shiftHeld;
        double expected;
        const char* gestures;
    } cases[] = {
        // A hundredth of the range, or with Shift a thousandth, snapped to 0.01.
        { "Mix", 50.0, { notch }, false, false, 51.0, "(v)" },
        { "Mix", 50.0, { -notch, -notch }, false, false, 48.0, "(v)(v)" },
        { "Mix", 50.0, { notch }, false, true, 50.1, "(v)" },
        { "Depth", 3.0, { -notch }, false, true, 2.99, "(v)" },
        { "Frequency", 1.0, { notch }, false, true, 1.01, "(v)" },
        { "Trim", 0.0, { notch }, false, false, 0.24, "(v)" },
        { "Trim", 0.0, { -notch }, false, true, -0.02, "(v)" },
        { "LFO Blend", 0.0, { notch, notch, notch }, false, false, 3.0, "(v)(v)(v)" },
        { "Phase", 0.0, { notch }, false, false, 3.6, "(v)" },
        // A wheel that reports two notches at once, as a fast turn on Windows does.
        { "Feedback", 10.0, { 2.0f * 60.0f / 256.0f }, false, false, 12.0, "(v)" },
        // A trackpad's small movements count once they make a notch.
        { "Mix", 50.0, { 0.05f, 0.05f, 0.05f, 0.05f }, true, false, 51.0, "(v)" },
        { "Mix", 50.0, { 0.05f, 0.05f, 0.05f }, true, false, 50.0, "" },
        // At the end of the range the host hears nothing.
        { "LFO Blend", 0.0, { -notch }, false, false, 0.0, "" },
        { "Mix", 100.0, { notch }, false, true, 100.0, "" },
    };

    for (const auto& c : cases)
    {
        auto& control = slider (c.caption);
        setParameter (c.caption, c.start);
        GestureLog log (parameterOf (c.caption));

        mouse->pause();
        mouse->holdKeys (c.shiftHeld ? shift : noKeys);
        mouse->moveTo (control);
        for (const auto delta : c.deltas)
            mouse->turnWheel (delta, c.smooth);
        mouse->holdKeys (noKeys);

        const auto description = testing::Message() << c.caption << " from " << c.start << ", " << c.deltas.size()
                                                    << " events" << (c.shiftHeld ? " with Shift" : "");
        // The parameter keeps its value in single precision.
        EXPECT_NEAR (control.getValue(), c.expected, 1.0e-4) << description;
        EXPECT_EQ (log.text, c.gestures) << description;
    }
}

TEST_F (EditorKnobMouseTest, WheelWithAButtonHeldLeavesTheKnobToTheDrag)
{
    setParameter ("Mix", 50.0);
    GestureLog log (parameterOf ("Mix"));

    mouse->moveTo (slider ("Mix"));
    mouse->press();
    mouse->turnWheel (notch);
    mouse->release();

    EXPECT_EQ (slider ("Mix").getValue(), 50.0);
    EXPECT_EQ (log.text, "()");
}
