#include "dsp/PeakEnvelope.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** Inputs that rise above the envelope, fall below it, meet it exactly, sit
    a step or a subnormal away from it, and swing between silence and far
    above full scale.
*/
std::vector<float> envelopeInputs()
{
    std::vector<float> inputs = { 0.0f, -0.0f, 0.5f, -0.5f, 0.5f, 0.5f, 1.0e-30f, -1.0e-38f, 4.0f, -1.0e6f, 0.0f };
    for (int i = 0; i < 40; ++i)
        inputs.push_back (std::nextafter (0.25f, i % 2 == 0 ? 1.0f : 0.0f));
    inputs.push_back (std::numeric_limits<float>::denorm_min());
    juce::Random random (11);
    for (int i = 0; i < 4000; ++i)
    {
        const float swell = (float) (i % 500) / 500.0f;
        inputs.push_back ((random.nextFloat() * 2.0f - 1.0f) * swell * swell * (i % 1000 < 500 ? 1.0f : 1.0e-3f));
    }
    return inputs;
}
} // namespace

TEST (PeakEnvelope, StepsAsTheFrameworksPeakBallisticsFilterBitForBit)
{
    // Attack shorter than release, as the meters have it, the other way round,
    // and both alike; each with and without denormals flushed.
    const float times[][2] = { { 5.0f, 2000.0f }, { 300.0f, 2.0f }, { 10.0f, 10.0f }, { 0.0f, 50.0f } };
    const auto inputs = envelopeInputs();

    for (bool flushDenormals : { false, true })
    {
        juce::ScopedNoDenormals noDenormals;
        if (!flushDenormals)
            juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);

        for (const auto& time : times)
        {
            SCOPED_TRACE (testing::Message()
                          << "attack " << time[0] << " ms, release " << time[1] << " ms, flushed " << flushDenormals);
            const juce::dsp::ProcessSpec spec { 48000.0, 512, 2 };

            juce::dsp::BallisticsFilter<float> framework;
            framework.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
            framework.setAttackTime (time[0]);
            framework.setReleaseTime (time[1]);
            framework.prepare (spec);

            PeakEnvelope envelope;
            envelope.setTimes (time[0], time[1]);
            envelope.prepare (spec);
            const float attack = envelope.getAttackCoefficient(), release = envelope.getReleaseCoefficient();

#if defined(__GNUC__)
            using Lanes = PeakEnvelope::Lanes;
            Lanes sideBySide = {};
            const Lanes attacks = { attack, attack, attack, attack };
            const Lanes releases = { release, release, release, release };
#endif
            int differing = 0;
            for (size_t i = 0; i < inputs.size(); ++i)
            {
                // Channel 1 takes the input the other way round, so the lanes part ways.
                const float left = inputs[i], right = inputs[inputs.size() - 1 - i];
                const float expectedLeft = framework.processSample (0, left);
                const float expectedRight = framework.processSample (1, right);

                differing += !sameBits (envelope.processSample (0, left), expectedLeft);
                differing += !sameBits (envelope.processSample (1, right), expectedRight);
#if defined(__GNUC__)
                sideBySide = PeakEnvelope::follow (sideBySide, Lanes { left, right, 0.0f, 0.0f }, attacks, releases);
                differing += !sameBits (sideBySide[0], expectedLeft) + !sameBits (sideBySide[1], expectedRight);
#endif
            }
            EXPECT_EQ (differing, 0);
        }
    }
}
