#pragma once

#include "dsp/OscillatorShapes.h"

/** Where one chorus voice's sweep stands: the phases of its two oscillators
    and the smoothed settings that turn them into its delay, as the voices
    left them after their last processed sample.
*/
struct VoiceSweep
{
    double mainPhase = 0.0; ///< radians, 0 ... 4 pi
    double fastPhase = 0.0; ///< radians, 0 ... 4 pi
    float centreDelayMs = 0.0f;
    float depthMs = 0.0f;
    float lfoMix = 0.0f;          ///< share of the fast oscillator, 0 ... 1
    float phaseProportion = 0.0f; ///< the voice's phase offset as a share of a cycle

    /** The delay in milliseconds that these settings give at the oscillator
        phases, by the voices' own formula with the C library's functions.
    */
    double delayMsAt (double main, double fast, int waveshape) const noexcept
    {
        return (double) centreDelayMs +
               (double) depthMs *
                   OscillatorShapes::modulation (lfoMix,
                                                 OscillatorShapes::libraryShape (main, phaseProportion, waveshape),
                                                 OscillatorShapes::libraryShape (fast, phaseProportion, waveshape));
    }

    /** The voice's delay after its last sample, in milliseconds. */
    double delayMs (int waveshape) const noexcept
    {
        return delayMsAt (mainPhase, fastPhase, waveshape);
    }
};
