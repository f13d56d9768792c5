#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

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
    // Bit patterns: the binade's biased exponent, and powers of two built from it.
    auto bitsOf = [] (double x)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    };
    auto powerOfTwo = [] (std::uint64_t biasedExponent)
    {
        const std::uint64_t bits = biasedExponent << 52;
        double x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    };

    const std::uint64_t exponent = bitsOf (phase) >> 52;
    if (phase > 0.0 && increment >= 0.0 && exponent > 52 && exponent < 2046)
    {
        const double binadeEnd = powerOfTwo (exponent + 1);
        const double spacing = powerOfTwo (exponent - 52);
        const double steps = increment / spacing;

        // Adding and subtracting 1.5 * 2^52 rounds to the nearest integer, ties to even.
        constexpr double roundingShift = 6755399441055744.0;
        const double rounded = (steps + roundingShift) - roundingShift;
        const double quantum = rounded * spacing;
        const double last = phase + (double) count * quantum;

        if (steps < 1.0e15 && std::abs (rounded - steps) != 0.5 && last < binadeEnd && last <= wrap)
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
