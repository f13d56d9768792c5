#include "dsp/Exciter.h"

#include "dsp/PreciseMath.h"

#include <cmath>

namespace
{
constexpr float highPassFrequencyHz = 2000.0f;
constexpr float compressorThresholdDb = -12.0f;
constexpr float compressorRatio = 1.6f;

// With these times the envelope follows |x| almost exactly, so the compressor
// acts as a static curve.
constexpr float compressorAttackMs = 0.01f;
constexpr float compressorReleaseMs = 0.003f;

/** Samples per pass: the envelope runs sample by sample, the gain and the
    waveshaper then run over the whole pass at once.
*/
constexpr int passLength = 64;

/** The compressor's static curve and the waveshaper over a pass whose
    envelope is known: above the threshold the gain is
    (env / threshold)^(1 / ratio - 1), formed in double precision and rounded once.
*/
WENDLE_AVX2_CLONE void compressAndShapePass (float* __restrict samples,
                                             const float* __restrict envelope,
                                             int count,
                                             float threshold,
                                             float thresholdInverse,
                                             double exponent) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const double ratio = (double) (envelope[i] * thresholdInverse);
        const auto reduction = (float) PreciseMath::exp (exponent * PreciseMath::log (ratio));
        const float gain = envelope[i] < threshold ? 1.0f : reduction;
        const float compressed = gain * samples[i];

        const float shaped = compressed / (1.0f + std::abs (compressed));
        samples[i] = (0.8f * shaped + 0.2f) * shaped;
    }
}
} // namespace

Exciter::Exciter() : filterCoefficients (new juce::dsp::IIR::Coefficients<float>())
{
}

void Exciter::prepare (const juce::dsp::ProcessSpec& spec)
{
    compressorThreshold = juce::Decibels::decibelsToGain (compressorThresholdDb, -200.0f);
    compressorThresholdInverse = 1.0f / compressorThreshold;
    compressorExponent = 1.0f / compressorRatio - 1.0f;
    compressorEnvelope.setTimes (compressorAttackMs, compressorReleaseMs);
    compressorEnvelope.prepare (spec);

    for (auto& state : filterStates)
        state.fill (0.0f);

    *filterCoefficients = *juce::dsp::IIR::Coefficients<float>::makeHighPass (spec.sampleRate, highPassFrequencyHz);

    sampleRate = spec.sampleRate;
}

void Exciter::process (juce::dsp::AudioBlock<float> block) noexcept
{
    float* channels[] = { block.getChannelPointer (0),
                          block.getChannelPointer (juce::jmin ((size_t) 1, block.getNumChannels() - 1)) };

    // The channels' filters and envelopes run side by side, each in its own order.
    if (block.getNumChannels() > 1)
        processChannels<2> (channels, (int) block.getNumSamples());
    else
        processChannels<1> (channels, (int) block.getNumSamples());
}

template <int numChannels> void Exciter::processChannels (float* const* channels, int numSamples) noexcept
{
    const float* c = filterCoefficients->getRawCoefficients();
    const float b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
    const double exponent = compressorExponent;

    for (int start = 0; start < numSamples; start += passLength)
    {
        const int length = juce::jmin (passLength, numSamples - start);
        float envelope[numChannels][passLength];

        for (int i = 0; i < length; ++i)
        {
            for (int channel = 0; channel < numChannels; ++channel)
            {
                auto& state = filterStates[(size_t) channel];
                float& sample = channels[channel][start + i];
                const float input = sample;
                const float output = (input * b0) + state[0];
                state[0] = (input * b1) - (output * a1) + state[1];
                state[1] = (input * b2) - (output * a2);
                sample = output;
                envelope[channel][i] = compressorEnvelope.processSample (channel, output);
            }
        }

        for (int channel = 0; channel < numChannels; ++channel)
            compressAndShapePass (channels[channel] + start,
                                  envelope[channel],
                                  length,
                                  compressorThreshold,
                                  compressorThresholdInverse,
                                  exponent);
    }

    // As the framework's filter does after every block.
    for (int channel = 0; channel < numChannels; ++channel)
        for (auto& value : filterStates[(size_t) channel])
            juce::dsp::util::snapToZero (value);
}
