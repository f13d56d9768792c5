#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The framework's hook that answers the live modifier query from the display
    once a window has been opened.
*/
struct RealtimeModifiers : juce::ComponentPeer
{
    using juce::ComponentPeer::getNativeRealtimeModifiers;
};

/** Presses a mouse button on the middle of a component with the given buttons
    and keys held, as the framework would deliver it; with dragY, moves the
    mouse by that many pixels and releases the button too. The held modifiers
    are also what the live modifier query reports meanwhile, whether or not the
    test process has opened a window; they are released again afterwards.
*/
inline void pressMouseOn (juce::Component& component, juce::ModifierKeys modifiers, float dragY = 0.0f)
{
    const auto start = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const auto eventAt = [&] (juce::Point<float> position)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                 position,
                                 modifiers,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY,
                                 &component,
                                 &component,
                                 now,
                                 start,
                                 now,
                                 1,
                                 false);
    };

    auto& liveModifiers = RealtimeModifiers::getNativeRealtimeModifiers;
    const auto displayModifiers = liveModifiers;
    liveModifiers = [modifiers] { return modifiers; };
    juce::ModifierKeys::currentModifiers = modifiers;

    const juce::Component::SafePointer<juce::Component> target (&component);
    component.mouseDown (eventAt (start));
    if (dragY != 0.0f && target != nullptr)
    {
        for (int step = 1; step <= 4 && target != nullptr; ++step)
            component.mouseDrag (eventAt (start.translated (0.0f, dragY * (float) step / 4.0f)));
        if (target != nullptr)
            component.mouseUp (eventAt (start.translated (0.0f, dragY)));
    }

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    liveModifiers = displayModifiers;
}
