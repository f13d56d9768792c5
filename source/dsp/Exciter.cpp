#include "dsp/Exciter.h"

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
} // namespace

Exciter::Exciter() : filterCoefficients (new juce::dsp::IIR::Coefficients<float>())
{
}

void Exciter::prepare (const juce::dsp::ProcessSpec& spec)
{
    compressor.prepare (spec);
    compressor.setThreshold (compressorThresholdDb);
    compressor.setRatio (compressorRatio);
    compressor.setAttack (compressorAttackMs);
    compressor.setRelease (compressorReleaseMs);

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
    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto channelBlock = block.getSingleChannelBlock (channel);
        filters.getUnchecked ((int) channel)->process (juce::dsp::ProcessContextReplacing<float> (channelBlock));
    }

    compressor.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* samples = block.getChannelPointer (channel);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            const float shaped = samples[i] / (1.0f + std::abs (samples[i]));
            samples[i] = (0.8f * shaped + 0.2f) * shaped;
        }
    }
}
