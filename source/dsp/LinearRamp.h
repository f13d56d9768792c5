#pragma once

#include "dsp/PhaseRamp.h"

#include <algorithm>
#include <cmath>
#include <limits>

/** A value that glides in a straight line to each new target over a fixed
    number of samples: step for step what the framework's linear
    SmoothedValue<float> gives. fill takes a whole run of values at once,
    without a chain of additions wherever that gives the same values.
*/
class LinearRamp
{
public:
    /** Sets the glide's length from a sample rate and a time in seconds, and jumps to the target. */
    void reset (double sampleRate, double rampLengthInSeconds) noexcept
    {
        stepsToTarget = (int) std::floor (rampLengthInSeconds * sampleRate);
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float newValue) noexcept
    {
        target = current = newValue;
        countdown = 0;
    }

    /** Starts a glide from the current value to a new target. */
    void setTargetValue (float newValue) noexcept
    {
        if (newValue == target)
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (newValue);
            return;
        }

        target = newValue;
        countdown = stepsToTarget;
        step = (target - current) / (float) countdown;
    }

    /** The value at the next sample. */
    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = countdown > 0 ? current + step : target;
        return current;
    }

    /** Writes the values of the next count samples, as count calls of getNextValue would. */
    void fill (float* values, int count) noexcept
    {
        int filled = 0;
        if (countdown > 1 && count > 0)
        {
            // Every sample but the glide's last adds the step.
            filled = std::min (count, countdown - 1);
            current = PhaseRamp::advance (current, step, std::numeric_limits<float>::infinity(), filled, values).last;
            countdown -= filled;
        }

        for (int i = filled; i < count; ++i)
            values[i] = getNextValue();
    }

    bool isSmoothing() const noexcept
    {
        return countdown > 0;
    }
    float getCurrentValue() const noexcept
    {
        return current;
    }
    float getTargetValue() const noexcept
    {
        return target;
    }

private:
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int stepsToTarget = 0;
};
