#pragma once

#include "dsp/LfoState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** One chorus voice: a circular delay buffer read at a position swept by two
    low-frequency oscillators, with feedback and third-order Lagrange
    interpolation.

    One instance serves a stereo stream: buffer, write position, smoothing and
    oscillator phase are kept separately for channel 0 and channel 1. Samples
    are single precision; oscillator phases and interpolation weights are
    double precision.
*/
class VariableDelayLine
{
public:
    /** Sizes the buffer for five seconds at the given rate (in Hz), clears it,
        rewinds the write positions and oscillator phases and snaps every
        smoother to its last target. Allocates; never call it while processing.
    */
    void prepareVariableDelayLine (double newSampleRate);

    /** Writes one input sample of a channel and returns the delayed, modulated
        sample of that channel.

        @param inputSample         linear sample written into the buffer
        @param channel             0 or 1
        @param depthMs             modulation depth in milliseconds (delay swings by +/- depth / 2)
        @param lfoRate             oscillator frequency setting in Hz (not smoothed)
        @param baseDelayMs         centre delay in milliseconds
        @param phaseOffsetDegrees  oscillator phase offset in degrees
        @param lfoMix              share of the fast oscillator, 0 ... 1
        @param feedbackPercent     feedback in percent, 0 ... 100
        @param waveshape           0 sine, 1 triangle, anything else the random shape
    */
    float processSample (float inputSample,
                         int channel,
                         float depthMs,
                         float lfoRate,
                         float baseDelayMs,
                         float phaseOffsetDegrees,
                         float lfoMix,
                         float feedbackPercent,
                         int waveshape);

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    static void advance (LfoState& lfo, double frequencySetting, int channel);
    static double shapeValue (const LfoState& lfo, int channel, float phaseProportion, int waveshape);

    juce::AudioBuffer<float> delayBuffer;
    std::vector<int> writeIndex;
    double sampleRate = 0.0;
    std::vector<Smoother> feedbackSmoother;
    std::vector<Smoother> baseDelaySmoother;
    std::vector<Smoother> depthSmoother;
    std::vector<Smoother> lfoMixSmoother;
    std::vector<Smoother> phaseOffsetSmoother;
    LfoState mainLfo;
    LfoState fastLfo;
};
