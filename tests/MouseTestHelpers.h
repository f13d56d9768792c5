#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Presses a mouse button on the middle of a component with the given buttons
    and keys held, as the framework would deliver it. The held modifiers are also
    what the live modifier query reports as long as the test process has opened
    no window (after that the display is asked for the buttons); they are
    released again afterwards.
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

    juce::ModifierKeys::currentModifiers = modifiers;
    component.mouseDown (event);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
}
