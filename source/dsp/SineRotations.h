#pragma once

#include "dsp/PreciseMath.h"

#include <cmath>
#include <limits>

/** The sines and cosines of one to four oscillator steps, kept while the step stays the same. */
struct StepRotations
{
    double step = 0.0;
    double sines[4] {};
    double cosines[4] {};
};

/** The sine and cosine of the angle where one oscillator's next pass is
    likely to start, taken at the end of a pass: the next pass then need not
    wait for the fast sine before its rotations can begin.
*/
struct NextPassStart
{
    double angle = std::numeric_limits<double>::quiet_NaN();
    double sine = 0.0;
    double cosine = 1.0;
};

/** sin and cos of start + i step for i = 0 ... count - 1: the first from
    the fast sine, the next three rotated on from it by one to three steps,
    each later one rotated on from the one four before. The sines and cosines
    of the steps are kept while the step stays the same. At most 33 rotations
    keep the error within a few 1e-15.

    The first comes from next where the pass starts within 1e-9 of the angle
    the last pass foresaw: sin (a + d) = sin a + d cos a within d^2 / 2, 5e-19.
    Then next takes the angle after this pass.
*/
WENDLE_ALWAYS_INLINE void rotatingSinCos (double start,
                                          double step,
                                          int count,
                                          StepRotations& rotations,
                                          NextPassStart& next,
                                          double* __restrict sines,
                                          double* __restrict cosines) noexcept
{
    if (rotations.step != step)
    {
        for (int k = 0; k < 4; ++k)
            PreciseMath::sinCos ((double) (k + 1) * step, rotations.sines[k], rotations.cosines[k]);
        rotations.step = step;
    }

    constexpr double largestForeseenMiss = 1.0e-9;
    const double miss = start - next.angle;
    if (std::abs (miss) <= largestForeseenMiss)
    {
        sines[0] = next.sine + miss * next.cosine;
        cosines[0] = next.cosine - miss * next.sine;
    }
    else
    {
        PreciseMath::sinCos (start, sines[0], cosines[0]);
    }
    for (int i = 1; i < 4 && i < count; ++i)
    {
        sines[i] = sines[0] * rotations.cosines[i - 1] + cosines[0] * rotations.sines[i - 1];
        cosines[i] = cosines[0] * rotations.cosines[i - 1] - sines[0] * rotations.sines[i - 1];
    }

    const double s4 = rotations.sines[3], c4 = rotations.cosines[3];
    for (int i = 4; i < count; ++i)
    {
        sines[i] = sines[i - 4] * c4 + cosines[i - 4] * s4;
        cosines[i] = cosines[i - 4] * c4 - sines[i - 4] * s4;
    }

    // Nothing of this pass waits for it, so the processor overlaps it with what follows.
    next.angle = start + (double) count * step;
    PreciseMath::sinCos (next.angle, next.sine, next.cosine);
}
