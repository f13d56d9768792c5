#pragma once

#include <cmath>

/** The phases of an oscillator over a run of samples, exactly as adding the
    increment one sample at a time (and wrapping) gives them, but without a
    chain of dependent additions where the result allows.

    Within one binade [2^(e-1), 2^e) every double is a multiple of the same
    spacing, so phase + increment rounds to phase + q, with q the increment
    rounded to that spacing, unless the increment lies exactly halfway between
    two multiples. While the run stays inside the binade and below the wrap,
    the phase after n steps is phase + n q, and both the product and the sum
    are exact.
*/
namespace PhaseRamp
{
/** The end of a run of phases, and the step between neighbours where every
    step is the same (otherwise 0 with evenlySpaced false).
*/
struct Run
{
    double last;
    bool evenlySpaced;
    double step;
};

/** Writes the count phases after phase, each one increment on, subtracting
    wrap from a phase that exceeds it.
*/
inline Run advance (double phase, double increment, double wrap, int count, double* phases) noexcept
{
    if (phase > 0.0 && increment >= 0.0)
    {
        int exponent = 0;
        std::frexp (phase, &exponent);
        const double binadeEnd = std::ldexp (1.0, exponent);
        const double spacing = std::ldexp (1.0, exponent - 53);
        const double steps = increment / spacing;
        const double quantum = std::nearbyint (steps) * spacing;
        const double last = phase + (double) count * quantum;

        if (steps - std::floor (steps) != 0.5 && last < binadeEnd && last <= wrap)
        {
            for (int i = 0; i < count; ++i)
                phases[i] = phase + (double) (i + 1) * quantum;
            return { last, true, quantum };
        }
    }

    for (int i = 0; i < count; ++i)
    {
        phase += increment;
        phase -= phase > wrap ? wrap : 0.0;
        phases[i] = phase;
    }
    return { phase, false, 0.0 };
}
} // namespace PhaseRamp
