#pragma once

#include "dsp/PreciseMath.h"

/** The sines and cosines of one to four oscillator steps, kept while the step stays the same. */
struct StepRotations
{
    double step = 0.0;
    double sines[4] {};
    double cosines[4] {};
};

/** sin and cos of start + i step for i = 0 ... count - 1: the first from
    the fast sine, the next three rotated on from it by one to three steps,
    each later one rotated on from the one four before. The sines and cosines
    of the steps are kept while the step stays the same. At most 33 rotations
    keep the error within a few 1e-15.
*/
WENDLE_ALWAYS_INLINE void rotatingSinCos (double start,
                                          double step,
                                          int count,
                                          StepRotations& rotations,
                                          double* __restrict sines,
                                          double* __restrict cosines) noexcept
{
    if (rotations.step != step)
    {
        for (int k = 0; k < 4; ++k)
            PreciseMath::sinCos ((double) (k + 1) * step, rotations.sines[k], rotations.cosines[k]);
        rotations.step = step;
    }

    PreciseMath::sinCos (start, sines[0], cosines[0]);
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
}
