#pragma once

#include "dsp/PreciseMath.h"

/** The "Analog" output curve: tanh (y / 2) / tanh (1 / 2), written as
    ((e^y - 1)(e + 1)) / ((e^y + 1)(e - 1)). Unity at +/-1, slope about 1.082
    at 0, bounded by +/-(e + 1) / (e - 1), about +/-2.1640.

    e^y is rounded to single precision (overflowing to infinity where a
    single-precision exponential would), the rest is double precision. Branch
    free, so loops over a block vectorise.
*/
WENDLE_ALWAYS_INLINE float softClip (float y) noexcept
{
    constexpr double eulerPlusOne = 3.718281828459045;
    constexpr double eulerMinusOne = 1.718281828459045;
    constexpr float largestFinite = 3.40282347e+38f;

    // Beyond +/-100 the single-precision exponential is infinite or zero
    // anyway; clamping keeps the double-precision one in range. A NaN passes.
    const float clamped = y > 100.0f ? 100.0f : (y < -100.0f ? -100.0f : y);
    const auto exponential = (float) PreciseMath::expForSingle ((double) clamped);

    const double e = exponential;
    const auto curve = (float) (((e - 1.0) * eulerPlusOne) / ((e + 1.0) * eulerMinusOne));

    // The formula would give inf / inf; its limit is the upper bound.
    return exponential > largestFinite ? (float) (eulerPlusOne / eulerMinusOne) : curve;
}
