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

    for (auto* filter : filters)
        filter->reset();

    const auto numChannels = (int) spec.numChannels;
    while (filters.size() > numChannels)
        filters.removeLast();
    while (filters.size() < numChannels)
        filters.add (new juce::dsp::IIR::Filter<float> (filterCoefficients));

    for (auto* filter : filters)
        filter->reset();

    // Every filter shares this set, so replacing its contents redesigns them all.
    *filterCoefficients = *juce::dsp::IIR::Coefficients<float>::makeHighPass (spec.sampleRate, highPassFrequencyHz);

    sampleRate = spec.sampleRate;
}

void Exciter::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();

    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto channelBlock = block.getSingleChannelBlock (channel);
        filters.getUnchecked ((int) channel)->process (juce::dsp::ProcessContextReplacing<float> (channelBlock));

        compressAndShape (block.getChannelPointer (channel), (int) channel, numSamples);
    }
}

void Exciter::compressAndShape (float* samples, int channel, int numSamples) noexcept
{
    const double exponent = compressorExponent;

    for (int start = 0; start < numSamples; start += passLength)
    {
        float* const pass = samples + start;
        const int length = juce::jmin (passLength, numSamples - start);

        float envelope[passLength];
        for (int i = 0; i < length; ++i)
            envelope[i] = compressorEnvelope.processSample (channel, pass[i]);

        compressAndShapePass (pass, envelope, length, compressorThreshold, compressorThresholdInverse, exponent);
    }
}
