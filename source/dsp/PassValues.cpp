/*
 * Fills a pass's values from a smoother, as they are or divided, or from another PassValues,
 * keeping the constant flag so a settled value rewrites the array only when it changes.
 */
#include "dsp/PassValues.h"

#include <algorithm>
#include <cstring>
#include <iterator>

template <typename Transform> void PassValues::take (LinearRamp& smoother, int count, Transform transform) noexcept
{
    if (smoother.isSmoothing())
    {
        smoother.fill (values, count);
        for (int i = 0; i < count; ++i)
            values[i] = transform (values[i]);
        constant = false;
        return;
    }

    // A settled smoother gives its target at every sample, so it is not advanced.
    hold (transform (smoother.getTargetValue()));
}

void PassValues::fill (LinearRamp& smoother, int count) noexcept
{
    take (smoother, count, [] (float value) { return value; });
}

void PassValues::fillDivided (LinearRamp& smoother, int count, float divisor) noexcept
{
    take (smoother, count, [divisor] (float value) { return value / divisor; });
}

void PassValues::copy (const PassValues& other) noexcept
{
    if (other.constant)
    {
        hold (other.values[0]);
        return;
    }

    // All maximumLength values are copied, whatever count the other pass was filled with.
    std::copy (std::begin (other.values), std::end (other.values), values);
    constant = false;
}
