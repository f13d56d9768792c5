/*
 * Tests the Exciter stage. It checks the 2 kHz high-pass design, that silence and DC give nothing,
 * the lopsided shaping that favours positive peaks, and that block size does not change the
 * output. It also requires bit-for-bit agreement with ExciterModel, a sample-by-sample rewrite of
 * the filter, envelope compressor and shaper. Helpers run one channel through the exciter in
 * blocks, generate sines and measure RMS after a settling span.
 */
#include "dsp/Exciter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
juce::dsp::ProcessSpec spec (double sampleRate, int channels = 2, int blockSize = 4096)
{
    return { sampleRate, (juce::uint32) blockSize, (juce::uint32) channels };
}

/** Runs one channel of samples through a prepared exciter in blocks of the given size. */
std::vector<float> run (Exciter& exciter, std::vector<float> samples, size_t blockSize = 4096)
{
    for (size_t start = 0; start < samples.size(); start += blockSize)
    {
        // The samples vector is a by-value copy, so it is processed in place and returned while
        // the caller's input stays untouched.
        float* channels[] = { samples.data() + start };
        // The last block holds whatever remains, so its length is the smaller of the two.
        juce::dsp::AudioBlock<float> block (channels, 1, std::min (blockSize, samples.size() - start));
        exciter.process (block);
    }
    return samples;
}

// The phase is computed from the index each time, so no error builds up along the signal.
std::vector<float> sine (double frequency, double sampleRate, int length, float amplitude)
{
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] =
            amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    return samples;
}

// Skips the first `from` samples so that the filter's start-up transient is left out; `from` must
// be below the size.
double rms (const std::vector<float>& samples, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];
    return std::sqrt (sum / (double) (samples.size() - from));
}
} // namespace

TEST (Exciter, DesignsASecondOrderHighPassAt2kHzForEachSampleRate)
{
    Exciter exciter;
    exciter.prepare (spec (48000.0));

    // Stored normalised: b0 b1 b2 a1 a2.
    const auto* c = exciter.getFilterCoefficients().getRawCoefficients();
    // At 48 kHz, k = tan(pi * 2000 / 48000) ≈ 0.13165 gives norm ≈ 0.83091. That makes b0 = b2 =
    // norm, b1 = -2 * norm, a1 = 2 * norm * (k² - 1) ≈ -1.6330 and a2 ≈ 0.6906.
    EXPECT_NEAR (c[0], 0.8309, 1.0e-4);
    EXPECT_NEAR (c[1], -1.6618, 1.0e-4);
    EXPECT_NEAR (c[2], 0.8309, 1.0e-4);
    EXPECT_NEAR (c[3], -1.6330, 1.0e-4);
    EXPECT_NEAR (c[4], 0.6906, 1.0e-4);

    // Re-preparing at another rate moves the design to 2 kHz at that rate.
    exciter.prepare (spec (96000.0));
    // The same bilinear Butterworth formulas, evaluated at the new rate.
    const double k = std::tan (juce::MathConstants<double>::pi * 2000.0 / 96000.0);
    const double norm = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);
    c = exciter.getFilterCoefficients().getRawCoefficients();
    EXPECT_NEAR (c[0], norm, 1.0e-5);
    EXPECT_NEAR (c[3], 2.0 * norm * (k * k - 1.0), 1.0e-5);
    EXPECT_NEAR (c[4], norm * (1.0 - std::sqrt (2.0) * k + k * k), 1.0e-5);
}

TEST (Exciter, SilenceStaysSilent)
{
    Exciter exciter;
    exciter.prepare (spec (44100.0));
    // 5000 zeros, processed as blocks of 4096 and 904; every output must be exactly zero.
    for (float sample : run (exciter, std::vector<float> (5000, 0.0f)))
        ASSERT_EQ (sample, 0.0f);
}

TEST (Exciter, RemovesDcAndAttenuatesLowTones)
{
    Exciter exciter;
    exciter.prepare (spec (48000.0));
    // One second of DC at 0.5; the high-pass must have driven it to almost nothing by the last
    // sample.
    const auto dc = run (exciter, std::vector<float> (48000, 0.5f));
    EXPECT_LT (std::abs (dc.back()), 1.0e-5f);

    // Small signals pass the compressor untouched and the shaper at a slope of 0.2:
    // 250 Hz lies three octaves below the corner, about 36 dB down from 8 kHz.
    Exciter low, high;
    low.prepare (spec (48000.0));
    high.prepare (spec (48000.0));
    // Both levels are measured after the first 0.1 s.
    const double lowLevel = rms (run (low, sine (250.0, 48000.0, 48000, 0.01f)), 4800);
    const double highLevel = rms (run (high, sine (8000.0, 48000.0, 48000, 0.01f)), 4800);
    // At 8 kHz the filter passes close to unity and the output is about 0.2x + 0.8x². For
    // amplitude 0.01 the RMS is about 0.2 * 0.01 / √2 ≈ 0.00141.
    EXPECT_NEAR (highLevel, 0.2 * 0.01 / std::sqrt (2.0), 0.0002);
    EXPECT_LT (20.0 * std::log10 (lowLevel / highLevel), -33.0);
}

TEST (Exciter, ShapesPositivePeaksLargerAndAddsAPositiveOffset)
{
    Exciter positive, negative;
    positive.prepare (spec (48000.0));
    negative.prepare (spec (48000.0));

    // A single sample of ±1: the filter's first output is ±b0, and the shaper's 0.8s² term is
    // added on both sides, so the positive output is the larger.
    const float up = run (positive, { 1.0f })[0];
    const float down = run (negative, { -1.0f })[0];
    EXPECT_GT (up, 0.0f);
    EXPECT_GT (up, std::abs (down));

    Exciter tone;
    tone.prepare (spec (48000.0));
    // The 0.8s² term is never negative, so the mean over a symmetric sine comes out positive.
    const auto out = run (tone, sine (5000.0, 48000.0, 48000, 0.9f));
    double mean = 0.0;
    for (size_t i = 4800; i < out.size(); ++i)
        mean += out[i];
    EXPECT_GT (mean / (double) (out.size() - 4800), 0.01);
}

TEST (Exciter, StateCarriesOverFromBlockToBlock)
{
    Exciter whole, pieces;
    whole.prepare (spec (48000.0));
    pieces.prepare (spec (48000.0));

    const auto input = sine (3100.0, 48000.0, 4000, 0.8f);
    const auto oneBlock = run (whole, input, 4000);
    // Blocks of 37 (108 full blocks and one of 4) must give exactly what a single block gives.
    const auto manyBlocks = run (pieces, input, 37);

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (oneBlock[i], manyBlocks[i]) << i;
}

namespace
{
/** The stage sample by sample, each step as plainly as it can be written. */
class ExciterModel
{
public:
    // Holds a pointer into the exciter's coefficients, so the exciter must outlive the model.
    ExciterModel (const Exciter& exciter, const juce::dsp::ProcessSpec& processSpec) :
        coefficients (exciter.getFilterCoefficients().getRawCoefficients())
    {
        // These times must match the exciter's own envelope for the outputs to agree bit for bit.
        envelope.setTimes (0.01f, 0.003f);
        envelope.prepare (processSpec);
    }

    void process (std::vector<std::vector<float>>& channels, size_t start, size_t length)
    {
        const float* c = coefficients;
        // -12 dB is a gain of about 0.251; the -200 dB floor only decides which levels map to
        // zero.
        const float threshold = juce::Decibels::decibelsToGain (-12.0f, -200.0f);
        // The exponent is 1/1.6 - 1 = -0.375. At twice the threshold the gain is 2^-0.375 ≈ 0.77,
        // which gives a 1.6:1 ratio above the threshold.
        const double exponent = 1.0f / 1.6f - 1.0f;

        for (size_t channel = 0; channel < channels.size(); ++channel)
        {
            auto& state = states[channel];
            for (size_t i = start; i < start + length; ++i)
            {
                const float input = channels[channel][i];
                // Transposed direct form II: the output uses b0 and the first state, then both
                // states are updated from the input and the output.
                const float filtered = (input * c[0]) + state[0];
                state[0] = (input * c[1]) - (filtered * c[3]) + state[1];
                state[1] = (input * c[2]) - (filtered * c[4]);

                const float env = envelope.processSample ((int) channel, filtered);
                const float gain =
                    env < threshold ? 1.0f : (float) std::pow ((double) (env * (1.0f / threshold)), exponent);
                const float compressed = gain * filtered;
                // Bounded saturation: x / (1 + |x|) stays inside (-1, 1).
                const float shaped = compressed / (1.0f + std::abs (compressed));
                channels[channel][i] = (0.8f * shaped + 0.2f) * shaped;
            }
            // Denormals are flushed once per call, at the end of each block. This is part of what
            // the block sizes in the test exercise.
            for (auto& value : state)
                juce::dsp::util::snapToZero (value);
        }
    }

private:
    const float* coefficients;
    PeakEnvelope envelope;
    // Two filter states per channel for at most two channels.
    float states[2][2] {};
};
} // namespace

TEST (Exciter, MatchesTheSampleBySampleStageBitForBit)
{
    // Noise whose level swells from silence to far above the compressor's
    // threshold and back, so that blocks and passes hold no sample above it,
    // some or all of them.
    const int length = 6000;
    std::vector<std::vector<float>> input (2, std::vector<float> ((size_t) length));
    juce::Random random (3);
    for (auto& channel : input)
        for (int i = 0; i < length; ++i)
            channel[(size_t) i] = (random.nextFloat() * 2.0f - 1.0f) * 3.0f *
                                  (float) std::pow (std::sin (juce::MathConstants<double>::pi * i / 1500.0), 4.0);

    for (int numChannels : { 1, 2 })
        for (size_t blockSize : { 1, 37, 64, 200, 4096 })
        {
            SCOPED_TRACE (testing::Message() << numChannels << " channel(s), blocks of " << blockSize);
            Exciter exciter;
            exciter.prepare (spec (44100.0, numChannels));
            ExciterModel model (exciter, spec (44100.0, numChannels));

            // Takes the first numChannels channels; the expected copy starts from the same
            // samples.
            std::vector<std::vector<float>> actual (input.begin(), input.begin() + numChannels), expected = actual;
            for (size_t start = 0; start < (size_t) length; start += blockSize)
            {
                const size_t count = std::min (blockSize, (size_t) length - start);
                // With one channel, back() is channel 0 and the second pointer goes unused.
                float* channels[] = { actual[0].data() + start, actual.back().data() + start };
                exciter.process (juce::dsp::AudioBlock<float> (channels, (size_t) numChannels, count));
                model.process (expected, start, count);
            }

            int differing = 0;
            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < length; ++i)
                    differing += actual[(size_t) channel][(size_t) i] != expected[(size_t) channel][(size_t) i];
            EXPECT_EQ (differing, 0);
        }
}
