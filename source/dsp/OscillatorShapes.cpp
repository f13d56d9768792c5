#include "dsp/OscillatorShapes.h"

#include "dsp/PassValues.h"

#include <cmath>

namespace OscillatorShapes
{
namespace
{
/** The random shape from the sine and cosine of a quarter of its phase. */
WENDLE_ALWAYS_INLINE double randomShape (double s1, double c1) noexcept
{
    // The partials 3u, 1.5u, 1.25u, u and 0.75u are 12, 6, 5, 4 and 3 times
    // u / 4: powers of e^(i u / 4), whose errors stay far below the tolerance
    // of the delay rounding.
    const double c2 = c1 * c1 - s1 * s1, s2 = 2.0 * s1 * c1;
    const double c3 = c2 * c1 - s2 * s1, s3 = s2 * c1 + c2 * s1;
    const double c4 = c2 * c2 - s2 * s2, s4 = 2.0 * s2 * c2;
    const double s5 = s4 * c1 + c4 * s1;
    const double c6 = c3 * c3 - s3 * s3, s6 = 2.0 * s3 * c3;
    const double s12 = 2.0 * s6 * c6;
    return 1.3 * (s12 + s6 + s5 + s4 + s3) / 5.0;
}
} // namespace

double libraryShape (double phase, float phaseProportion, int waveshape) noexcept
{
    const double offset = twoPi * (double) phaseProportion;

    if (waveshape == 0)
        return std::sin (phase - offset);

    if (waveshape == 1)
    {
        const double u = std::fmod (1.5 * pi + phase - offset, twoPi);
        return (pi / 5.0) * (std::abs (u - pi) - pi / 2.0);
    }

    // A fixed pseudo-random wiggle: five incommensurate sines, repeating with
    // each phase revolution.
    const double u = phase - offset;
    return 1.3 * (std::sin (3.0 * u) + std::sin (1.5 * u) + std::sin (1.25 * u) + std::sin (u) + std::sin (0.75 * u)) /
           5.0;
}

WENDLE_SIMD_CLONES void shapeValues (const double* __restrict phases,
                                     double phaseStep,
                                     const float* __restrict phaseProportions,
                                     int count,
                                     int waveshape,
                                     StepRotations& rotations,
                                     NextPassStart& next,
                                     double* __restrict shapes) noexcept
{
    if (waveshape == 1)
    {
        for (int i = 0; i < count; ++i)
        {
            // fmod (a, 2 pi) for 0 <= a < 6 pi; each subtraction is exact.
            double u = 1.5 * pi + phases[i] - twoPi * (double) phaseProportions[i];
            u -= u >= 2.0 * twoPi ? 2.0 * twoPi : 0.0;
            u -= u >= twoPi ? twoPi : 0.0;
            shapes[i] = (pi / 5.0) * (std::abs (u - pi) - pi / 2.0);
        }
        return;
    }

    // The random shape turns at a quarter of the phase.
    const double angleScale = waveshape == 0 ? 1.0 : 0.25;

    if (phaseStep > 0.0)
    {
        double sines[PassValues::maximumLength], cosines[PassValues::maximumLength];
        const double start = angleScale * (phases[0] - twoPi * (double) phaseProportions[0]);
        rotatingSinCos (
            start, angleScale * phaseStep, count, rotations, next, waveshape == 0 ? shapes : sines, cosines);

        if (waveshape != 0)
            for (int i = 0; i < count; ++i)
                shapes[i] = randomShape (sines[i], cosines[i]);
        return;
    }

    if (waveshape == 0)
    {
        for (int i = 0; i < count; ++i)
            shapes[i] = PreciseMath::sin (phases[i] - twoPi * (double) phaseProportions[i]);
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        double s1, c1;
        PreciseMath::sinCos (0.25 * (phases[i] - twoPi * (double) phaseProportions[i]), s1, c1);
        shapes[i] = randomShape (s1, c1);
    }
}
} // namespace OscillatorShapes
