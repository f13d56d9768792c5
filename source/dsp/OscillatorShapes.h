#pragma once

#include "dsp/PreciseMath.h"
#include "dsp/SineRotations.h"

/** The shapes of the voices' low-frequency oscillators: sine, triangle and
    the random shape, from an oscillator's phase and its lane's share of the
    phase spread, and the modulation value the two oscillators give together.
*/
namespace OscillatorShapes
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

/** Phases wrap at 4 pi, where the random shape's pattern repeats. */
constexpr double phaseWrap = 2.0 * twoPi;

/** Shape value of an oscillator at a phase, with the C library's functions. */
double libraryShape (double phase, float phaseProportion, int waveshape) noexcept;

/** Modulation value m, |m| <= 0.5, from the two oscillators' shape values. */
WENDLE_ALWAYS_INLINE double modulation (float lfoMix, double mainShape, double fastShape) noexcept
{
    return ((double) (1.0f - lfoMix) * mainShape + (double) lfoMix * fastShape) * 0.5;
}

/** Oscillator shape values for a pass, from the fast sine. Where the phases
    step evenly (phaseStep > 0) and the phase offset holds still, the sines
    come from rotations instead, which start from next where the last pass of
    the same lane and oscillator foresaw this one's start.
*/
void shapeValues (const double* __restrict phases,
                  double phaseStep,
                  const float* __restrict phaseProportions,
                  int count,
                  int waveshape,
                  StepRotations& rotations,
                  NextPassStart& next,
                  double* __restrict shapes) noexcept;
} // namespace OscillatorShapes
