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
    and keys held, as the framework would deliver it. The held modifiers are also
    what the live modifier query reports meanwhile, whether or not the test
    process has opened a window; they are released again afterwards.
*/
inline void pressMouseOn (juce::Component& component, juce::ModifierKeys modifiers)
{
    const auto position = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(),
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
                                  position,
                                  now,
                                  1,
                                  false);

    auto& liveModifiers = RealtimeModifiers::getNativeRealtimeModifiers;
    const auto displayModifiers = liveModifiers;
    liveModifiers = [modifiers] { return modifiers; };
    juce::ModifierKeys::currentModifiers = modifiers;

    component.mouseDown (event);

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    liveModifiers = displayModifiers;
}
