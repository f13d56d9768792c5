#include "dsp/VariableDelayLine.h"

#include <cmath>

namespace
{
constexpr int numChannels = 2;
constexpr double maximumDelayMs = 5000.0;
constexpr double baseDelayRampSeconds = 1.0;
constexpr double parameterRampSeconds = 0.1;

/** The fast oscillator runs at this multiple of the main oscillator's setting. */
constexpr double fastLfoRatio = 5.2;
} // namespace

void VariableDelayLine::prepareVariableDelayLine (double newSampleRate)
{
    const auto maximumDelaySamples = (int) (maximumDelayMs * newSampleRate / 1000.0);
    delayBuffer.setSize (numChannels, maximumDelaySamples + 1);
    delayBuffer.clear();

    writeIndex.assign (numChannels, 0);

    for (auto* smoothers :
         { &feedbackSmoother, &baseDelaySmoother, &depthSmoother, &lfoMixSmoother, &phaseOffsetSmoother })
        smoothers->resize (numChannels);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        baseDelaySmoother[(size_t) channel].reset (newSampleRate, baseDelayRampSeconds);
        feedbackSmoother[(size_t) channel].reset (newSampleRate, parameterRampSeconds);
        depthSmoother[(size_t) channel].reset (newSampleRate, parameterRampSeconds);
        lfoMixSmoother[(size_t) channel].reset (newSampleRate, parameterRampSeconds);
        phaseOffsetSmoother[(size_t) channel].reset (newSampleRate, parameterRampSeconds);
    }

    sampleRate = newSampleRate;

    for (auto* lfo : { &mainLfo, &fastLfo })
    {
        lfo->sampleRate = newSampleRate;
        lfo->phase.assign (numChannels, 0.0);
        lfo->frequency = 1.0;
        lfo->phaseIncrement = 1.0 / newSampleRate * 2.0 * lfo->twoPi;
    }
}

void VariableDelayLine::advance (LfoState& lfo, double frequencySetting, int channel)
{
    if (frequencySetting != lfo.frequency)
    {
        lfo.frequency = frequencySetting;
        lfo.phaseIncrement = frequencySetting / lfo.sampleRate * 2.0 * lfo.twoPi;
    }

    auto& phase = lfo.phase[(size_t) channel];
    phase += lfo.phaseIncrement;

    if (phase > 2.0 * lfo.twoPi)
        phase -= 2.0 * lfo.twoPi;
}

double VariableDelayLine::shapeValue (const LfoState& lfo, int channel, float phaseProportion, int waveshape)
{
    const double phase = lfo.phase[(size_t) channel];
    const double offset = lfo.twoPi * (double) phaseProportion;

    if (waveshape == 0)
        return std::sin (phase - offset);

    if (waveshape == 1)
    {
        const double u = std::fmod (1.5 * lfo.pi + phase - offset, lfo.twoPi);
        return (lfo.pi / 5.0) * (std::abs (u - lfo.pi) - lfo.pi / 2.0);
    }

    // A fixed pseudo-random wiggle: five incommensurate sines, repeating with
    // each phase revolution.
    const double u = phase - offset;
    return 1.3 * (std::sin (3.0 * u) + std::sin (1.5 * u) + std::sin (1.25 * u) + std::sin (u) + std::sin (0.75 * u)) /
           5.0;
}

float VariableDelayLine::processSample (float inputSample,
                                        int channel,
                                        float depthMs,
                                        float lfoRate,
                                        float baseDelayMs,
                                        float phaseOffsetDegrees,
                                        float lfoMix,
                                        float feedbackPercent,
                                        int waveshape)
{
    const auto ch = (size_t) channel;

    feedbackSmoother[ch].setTargetValue (feedbackPercent / 100.0f);
    baseDelaySmoother[ch].setTargetValue (baseDelayMs);
    depthSmoother[ch].setTargetValue (depthMs);
    lfoMixSmoother[ch].setTargetValue (lfoMix);
    phaseOffsetSmoother[ch].setTargetValue (phaseOffsetDegrees);

    const float feedback = feedbackSmoother[ch].getNextValue();
    const float centreDelayMs = baseDelaySmoother[ch].getNextValue();
    const float depth = depthSmoother[ch].getNextValue();
    const float mix = lfoMixSmoother[ch].getNextValue();
    const float phaseOffset = phaseOffsetSmoother[ch].getNextValue();
    const float phaseProportion = phaseOffset / 360.0f;

    const int length = delayBuffer.getNumSamples();
    float* const samples = delayBuffer.getWritePointer (channel);

    int& write = writeIndex[ch];
    if (++write >= length)
        write = 0;
    samples[write] = inputSample;

    // The random shape runs both oscillators at half speed.
    const double rate = lfoRate;
    const bool halfSpeed = waveshape != 0 && waveshape != 1;
    advance (mainLfo, halfSpeed ? 0.5 * rate : rate, channel);
    advance (fastLfo, halfSpeed ? fastLfoRatio * rate * 0.5 : fastLfoRatio * rate, channel);

    const double modulation = ((double) (1.0f - mix) * shapeValue (mainLfo, channel, phaseProportion, waveshape) +
                               (double) mix * shapeValue (fastLfo, channel, phaseProportion, waveshape)) *
                              0.5;

    const auto delayMs = (float) ((double) centreDelayMs + (double) depth * modulation);
    const double readPosition = (double) write - (double) delayMs * sampleRate / 1000.0;

    // While the centre delay is still gliding up from zero the delay can be
    // briefly negative, so the read position may lie ahead of the write index:
    // wrap at both ends of the buffer.
    const double readFloor = std::floor (readPosition);
    const double fraction = readPosition - readFloor;
    auto wrap = [length] (int index)
    { return index < 0 ? index + length : (index >= length ? index - length : index); };

    const int index0 = wrap ((int) readFloor);
    const int indexBefore = wrap (index0 - 1);
    const int index1 = wrap (index0 + 1);
    const int index2 = wrap (index0 + 2);

    // Lagrange polynomial through the nodes 1, 2, 3, 4, evaluated at d.
    const float d = (float) fraction + 2.0f;
    const double x = d;
    const double weightBefore = -(x - 2.0) * (x - 3.0) * (x - 4.0) / 6.0;
    const double weight0 = (x - 1.0) * (x - 3.0) * (x - 4.0) / 2.0;
    const double weight1 = -(x - 1.0) * (x - 2.0) * (x - 4.0) / 2.0;
    const double weight2 = (x - 1.0) * (x - 2.0) * (x - 3.0) / 6.0;

    const auto output = (float) (weightBefore * samples[indexBefore] + weight0 * samples[index0] +
                                 weight1 * samples[index1] + weight2 * samples[index2]);

    samples[write] += feedback * output;
    return output;
}
