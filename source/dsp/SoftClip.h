#pragma once

#include <cmath>

/** The "Analog" output curve: tanh (y / 2) / tanh (1 / 2), written as
    ((e^y - 1)(e + 1)) / ((e^y + 1)(e - 1)). Unity at +/-1, slope about 1.082
    at 0, bounded by +/-(e + 1) / (e - 1), about +/-2.1640.
    e^y is single precision, the rest double precision.
*/
inline float softClip (float y) noexcept
{
    constexpr double eulerPlusOne = 3.718281828459045;
    constexpr double eulerMinusOne = 1.718281828459045;

    const float exponential = std::exp (y);

    // The formula would give inf / inf; its limit is the upper bound.
    if (std::isinf (exponential))
        return (float) (eulerPlusOne / eulerMinusOne);

    const double e = exponential;
    return (float) (((e - 1.0) * eulerPlusOne) / ((e + 1.0) * eulerMinusOne));
}
