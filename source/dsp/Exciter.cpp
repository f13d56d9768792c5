#include "dsp/Exciter.h"

#include "dsp/PreciseMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr float highPassFrequencyHz = 2000.0f;
constexpr float compressorThresholdDb = -12.0f;
constexpr float compressorRatio = 1.6f;
static_assert (1.0f / compressorRatio - 1.0f == -0.375f, "the gains are computed for this exponent");

// With these times the envelope follows |x| almost exactly, so the compressor
// acts as a static curve.
constexpr float compressorAttackMs = 0.01f;
constexpr float compressorReleaseMs = 0.003f;

/** Gains are formed in groups of this many, so that whole vectors of them are computed. */
constexpr int gainGroupSize = 8;

/** x^(-3/8) for a positive x, within 6e-16 relative: the compressor's
    (env / threshold)^(1 / ratio - 1). Plain arithmetic and bit operations,
    which the compiler lays out in vector registers.
*/
WENDLE_ALWAYS_INLINE double powerOfMinusThreeEighths (double x) noexcept
{
    using namespace PreciseMath::detail;

    // x = 2^e * m with m in [1, 2); x^(-3/8) = 2^(-3e/8) * m^(-3/8).
    const std::int64_t bits = bitsOf (x);
    const std::int64_t biasedExponent = (std::int64_t) ((std::uint64_t) bits >> 52);
    const double e = (fromBits (biasedExponent + bitsOf (roundingShift)) - roundingShift) - 1023.0;
    const double m = fromBits ((bits & 0x000fffffffffffff) | bitsOf (1.0));

    // 2^(-3e/8) = 2^q * 2^(j/8) with an integer q and j in 0 ... 7.
    const double n = -3.0 * e;
    const double q = ((n * 0.125 - 0.4375) + roundingShift) - roundingShift;
    const double j = n - 8.0 * q;
    const double j2 = j >= 4.0 ? j - 4.0 : j;
    const double j1 = j2 >= 2.0 ? j2 - 2.0 : j2;
    const double eighths = (j >= 4.0 ? 1.4142135623730951 : 1.0) * (j2 >= 2.0 ? 1.189207115002721 : 1.0) *
                           (j1 >= 1.0 ? 1.0905077326652577 : 1.0);

    // m^(-3/8) on [1, 2) by its polynomial interpolant at Chebyshev nodes,
    // within 1e-16 relative.
    const double s = m - 1.5;
    const double s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8;
    const double root =
        ((((0.8589458344196571 + -0.21473645860491425 * s) + (0.09842087686062756 + -0.05194435167644734 * s) * s2) +
          ((0.02921869781247749 + -0.017044240390256975 * s) + (0.010179199404731215 + -0.00618022822141079 * s) * s2) *
              s4) +
         (((0.003798257910412459 + -0.0023563264685523303 * s) +
           (0.0014728137945337616 + -0.000926089483676781 * s) * s2) +
          ((0.0005842395058778293 + -0.0003707549089722806 * s) +
           (0.000241747715028086 + -0.00015449561921858623 * s) * s2) *
              s4) *
             s8) +
        ((7.989460101981656e-05 + -5.121333280699109e-05 * s) +
         (6.886682501740658e-05 + -4.447817519747021e-05 * s) * s2) *
            s16;
    return root * eighths * powerOfTwo (q);
}

/** Above the threshold the gain is (env / threshold)^(1 / ratio - 1), formed
    in double precision and rounded once. The count is a multiple of the group size.
*/
WENDLE_SIMD_CLONES void compressorGains (const float* __restrict ratios, float* __restrict gains, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        gains[i] = (float) powerOfMinusThreeEighths ((double) ratios[i]);
}

/** Applies the compressor's gains and the waveshaper. */
WENDLE_SIMD_CLONES void compressAndShape (float* __restrict samples, const float* __restrict gains, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float compressed = gains[i] * samples[i];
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
    compressorEnvelope.setTimes (compressorAttackMs, compressorReleaseMs);
    compressorEnvelope.prepare (spec);

    *filterCoefficients = *juce::dsp::IIR::Coefficients<float>::makeHighPass (spec.sampleRate, highPassFrequencyHz);

    sampleRate = spec.sampleRate;
    reset();
}

void Exciter::reset() noexcept
{
    compressorEnvelope.reset();
    for (auto& state : filterStates)
        state.fill (0.0f);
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
    const float threshold = compressorThreshold, thresholdInverse = compressorThresholdInverse;

    // Each channel's states in variables of their own, so that the
    // recurrences run in registers rather than through memory.
    float left0 = filterStates[0][0], left1 = filterStates[0][1];
    float right0 = filterStates[1][0], right1 = filterStates[1][1];
    float leftEnvelope = compressorEnvelope.getState (0), rightEnvelope = compressorEnvelope.getState (1);
    const float attack = compressorEnvelope.getAttackCoefficient();
    const float release = compressorEnvelope.getReleaseCoefficient();

    // Only the samples whose envelope reaches the threshold need a power, and
    // the compressor sees mostly quieter ones: they are collected as they pass.
    auto filterAndFollow =
        [&] (float& sample, float& state0, float& state1, float& envelope, int place, Pass& pass, int& numAbove)
    {
        const float input = sample;
        const float output = (input * b0) + state0;
        state0 = (input * b1) - (output * a1) + state1;
        state1 = (input * b2) - (output * a2);
        sample = output;

        envelope = PeakEnvelope::follow (envelope, output, attack, release);
        const float level = envelope;
        pass.ratios[numAbove] = level * thresholdInverse;
        pass.positions[numAbove] = place;
        numAbove += level < threshold ? 0 : 1;
    };

    // Filter and envelope are chains of dependent operations, bound by
    // latency; the gains and the waveshaper are independent from sample to
    // sample. So the filter of one pass is issued before the gains of the pass
    // before it, and the processor overlaps the two.
    Pass passes[2];

    for (int start = 0, current = 0; start < numSamples + passLength; start += passLength, current ^= 1)
    {
        auto& pass = passes[current];
        pass.start = start;
        pass.length = juce::jmax (0, juce::jmin (passLength, numSamples - start));

        int numAbove = 0;
#if defined(__GNUC__)
        if constexpr (numChannels == 2)
        {
            // Both channels side by side in one register, each lane with the
            // arithmetic of a channel on its own.
            using Floats = PeakEnvelope::Lanes;
            const Floats attacks = { attack, attack, attack, attack };
            const Floats releases = { release, release, release, release };
            Floats state0 = { left0, right0, 0.0f, 0.0f }, state1 = { left1, right1, 0.0f, 0.0f };
            Floats envelope = { leftEnvelope, rightEnvelope, 0.0f, 0.0f };
            float* left = channels[0] + start;
            float* right = channels[1] + start;

            for (int i = 0; i < pass.length; ++i)
            {
                const Floats input = { left[i], right[i], 0.0f, 0.0f };
                const Floats output = (input * b0) + state0;
                state0 = (input * b1) - (output * a1) + state1;
                state1 = (input * b2) - (output * a2);
                left[i] = output[0];
                right[i] = output[1];

                envelope = PeakEnvelope::follow (envelope, output, attacks, releases);

                const Floats ratio = envelope * thresholdInverse;
                pass.ratios[numAbove] = ratio[0];
                pass.positions[numAbove] = i;
                numAbove += envelope[0] < threshold ? 0 : 1;
                pass.ratios[numAbove] = ratio[1];
                pass.positions[numAbove] = passLength + i;
                numAbove += envelope[1] < threshold ? 0 : 1;
            }

            left0 = state0[0];
            right0 = state0[1];
            left1 = state1[0];
            right1 = state1[1];
            leftEnvelope = envelope[0];
            rightEnvelope = envelope[1];
        }
        else
#endif
        {
            for (int i = 0; i < pass.length; ++i)
            {
                filterAndFollow (channels[0][start + i], left0, left1, leftEnvelope, i, pass, numAbove);
                if (numChannels > 1)
                    filterAndFollow (
                        channels[1][start + i], right0, right1, rightEnvelope, passLength + i, pass, numAbove);
            }
        }
        pass.numAbove = numAbove;

        finishPass (passes[current ^ 1], channels, numChannels);
    }

    compressorEnvelope.setState (0, leftEnvelope);
    filterStates[0] = { left0, left1 };
    if (numChannels > 1)
    {
        compressorEnvelope.setState (1, rightEnvelope);
        filterStates[1] = { right0, right1 };
    }

    // As the framework's filter does after every block.
    for (int channel = 0; channel < numChannels; ++channel)
        for (auto& value : filterStates[(size_t) channel])
            juce::dsp::util::snapToZero (value);
}

void Exciter::finishPass (Pass& pass, float* const* channels, int numChannels) noexcept
{
    if (pass.length == 0)
        return;

    float gains[PeakEnvelope::maximumChannels * passLength];
    std::fill (gains, gains + numChannels * passLength, 1.0f);

    if (pass.numAbove > 0)
    {
        // Whole groups; the spare places take a harmless ratio.
        const int count = (pass.numAbove + gainGroupSize - 1) / gainGroupSize * gainGroupSize;
        std::fill (pass.ratios + pass.numAbove, pass.ratios + count, 1.0f);

        float reductions[PeakEnvelope::maximumChannels * passLength];
        compressorGains (pass.ratios, reductions, count);
        for (int i = 0; i < pass.numAbove; ++i)
            gains[pass.positions[i]] = reductions[i];
    }

    for (int channel = 0; channel < numChannels; ++channel)
        compressAndShape (channels[channel] + pass.start, gains + channel * passLength, pass.length);
}
