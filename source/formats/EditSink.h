#pragma once

#include <vector>

/** Where a FormatBridge sends the changes its host did not make: the user's
    edits in the editor, presets and preset files, and states the host loads.
    Each format translates them into what its hosts understand. Every call
    comes on the message thread (the host's UI or main thread).
*/
class EditSink
{
public:
    virtual ~EditSink() = default;

    /** The user took hold of a parameter: a drag or a click begins. */
    virtual void gestureBegan (int index) = 0;

    /** A parameter the user holds moved to a plain value. */
    virtual void valueChanged (int index, float value) = 0;

    /** The user let go of a parameter. */
    virtual void gestureEnded (int index) = 0;

    /** What replaced the values together, outside any gesture. */
    enum class Replacement
    {
        /** The user loaded a preset or a preset file: the project has changed. */
        byUser,
        /** The host loaded a state of its own: the project is as the host saved it. */
        byHost
    };

    /** A parameter's plain value after a replacement. */
    struct Value
    {
        int index;
        float value;
    };

    /** The state was replaced. For a replacement by the user, changed holds
        the parameters whose values differ, with their new values; the host
        knows its own and is told none.
    */
    virtual void stateReplaced (Replacement replacement, const std::vector<Value>& changed) = 0;

    /** The user changed a setting the state keeps that is no parameter (the output choice). */
    virtual void settingChanged() = 0;
};
