#pragma once

#include <vector>

/** State of one low-frequency oscillator of a VariableDelayLine.

    The frequency setting and its increment are shared by both channels; only
    the phase is kept per channel. The phase is in radians and wraps at
    2 * twoPi (4 pi), so the sine and triangle shapes, which repeat every 2 pi,
    run at twice the frequency setting.
*/
struct LfoState
{
    /** Current frequency setting, in Hz. */
    double frequency = 0.0;

    /** Sample rate of the last preparation, in Hz. */
    double sampleRate = 0.0;

    /** Phase advance per sample: frequency / sampleRate * 2 * twoPi. */
    double phaseIncrement = 0.0;

    /** Per-channel phase accumulator, 0 ... 2 * twoPi after each update. */
    std::vector<double> phase;

    double pi = 3.141592653589793;
    double twoPi = 6.283185307179586;
};
