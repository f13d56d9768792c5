#include "dsp/ChorusVoices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

struct VoiceSettings
{
    float depthMs = 0.0f;
    float lfoRate = 0.5f;
    float baseDelayMs = 5.0f;
    float lfoMix = 0.0f;
    float feedbackPercent = 0.0f;
    int waveshape = 0;
};

void prepare (ChorusVoices& voices, double rate)
{
    voices.prepare ({ rate, 1, 2 });
}

/** Runs one sample through the voices of a channel and returns that channel's
    first voice (voice 1 for channel 0, voice 2 for channel 1), as a block of one.
    Channel 0 runs alone unless stereo is asked for; the other channel takes otherInput.
*/
float process (ChorusVoices& voices,
               float input,
               int channel,
               const VoiceSettings& s,
               bool stereo = false,
               float otherInput = 0.0f)
{
    ChorusVoices::Settings settings;
    settings.depthMs = s.depthMs;
    settings.lfoRate = s.lfoRate;
    settings.baseDelayMs = s.baseDelayMs;
    settings.lfoMix = s.lfoMix;
    settings.feedbackPercent = s.feedbackPercent;
    settings.waveshape = s.waveshape;

    float inputs[2] = { channel == 0 ? input : otherInput, channel == 1 ? input : otherInput };
    float outputs[ChorusVoices::numLanes] = {};
    const float* inputPointers[] = { &inputs[0], &inputs[1] };
    float* outputPointers[] = { &outputs[0], &outputs[1], &outputs[2], &outputs[3] };
    voices.process (inputPointers, outputPointers, stereo || channel == 1 ? 2 : 1, 1, settings);
    voices.finishBlock();
    return outputs[2 * channel];
}

/** Feeds silence until the one-second centre-delay glide has settled. */
void settle (ChorusVoices& voices, int channel, const VoiceSettings& s)
{
    for (int i = 0; i < (int) sampleRate + 10; ++i)
        process (voices, 0.0f, channel, s);
}

float impulseSample (int i)
{
    return i == 0 ? 1.0f : 0.0f;
}
} // namespace

TEST (ChorusVoices, FixedFiveMillisecondDelayIsExactly240SamplesAt48k)
{
    ChorusVoices voices;
    prepare (voices, sampleRate);
    const VoiceSettings settings;
    settle (voices, 0, settings);

    std::vector<float> output;
    for (int i = 0; i < 400; ++i)
        output.push_back (process (voices, std::sin (0.01f * (float) i) + impulseSample (i), 0, settings));

    for (int i = 0; i < 400; ++i)
    {
        const float expected = i < 240 ? 0.0f : std::sin (0.01f * (float) (i - 240)) + impulseSample (i - 240);
        ASSERT_EQ (output[(size_t) i], expected) << "sample " << i;
    }
}

TEST (ChorusVoices, ZeroDelayReturnsTheSampleJustWritten)
{
    ChorusVoices voices;
    prepare (voices, sampleRate);
    VoiceSettings settings;
    settings.baseDelayMs = 0.0f;

    for (int i = 0; i < 100; ++i)
    {
        const float input = 0.25f * (float) (i % 7) - 0.5f;
        ASSERT_EQ (process (voices, input, 1, settings), input);
    }
}

TEST (ChorusVoices, CentreDelayGlidesFromZeroOverOneSecond)
{
    ChorusVoices voices;
    prepare (voices, sampleRate);
    const VoiceSettings settings; // 5 ms target, depth 0

    // Halfway through the glide the delay is about 2.5 ms (120 samples):
    // an impulse written then comes back after roughly 120 samples.
    for (int i = 0; i < 24000; ++i)
        process (voices, 0.0f, 0, settings);

    int peakIndex = -1;
    float peak = 0.0f;
    for (int i = 0; i < 400; ++i)
    {
        const float out = std::abs (process (voices, impulseSample (i), 0, settings));
        if (out > peak)
        {
            peak = out;
            peakIndex = i;
        }
    }
    EXPECT_NEAR (peakIndex, 120, 2);
    EXPECT_LT (peak, 1.0f); // fractional delay: interpolated, not a clean copy
}

TEST (ChorusVoices, FullFeedbackKeepsTheLoopGainAtOne)
{
    ChorusVoices voices;
    prepare (voices, sampleRate);
    VoiceSettings settings;
    settings.feedbackPercent = 100.0f;
    settle (voices, 0, settings);

    // Each echo of an impulse returns at full height, 240 samples apart.
    std::vector<float> output;
    for (int i = 0; i < 240 * 5 + 1; ++i)
        output.push_back (process (voices, impulseSample (i), 0, settings));

    for (int echo = 1; echo <= 5; ++echo)
        EXPECT_EQ (output[(size_t) (240 * echo)], 1.0f) << "echo " << echo;
}

TEST (ChorusVoices, ChannelsKeepSeparateState)
{
    ChorusVoices shared;
    ChorusVoices alone;
    prepare (shared, sampleRate);
    prepare (alone, sampleRate);

    VoiceSettings settings;
    settings.depthMs = 4.0f;
    settings.lfoRate = 1.3f;

    // Another channel's work alongside must not change channel 0's output.
    for (int i = 0; i < 20000; ++i)
    {
        const float input = std::sin (0.003f * (float) i);
        const float withOther = process (shared, input, 0, settings, true, -input * 3.0f);
        ASSERT_EQ (withOther, process (alone, input, 0, settings)) << i;
    }
}

TEST (ChorusVoices, OutputDoesNotDependOnWhereTheWriteIndexStands)
{
    // At 10 kHz the buffer holds 50001 samples, so the write index wraps
    // during the run; a steady 2 ms delay must still give the input 20 samples later.
    constexpr double lowRate = 10000.0;
    ChorusVoices voices;
    prepare (voices, lowRate);
    VoiceSettings settings;
    settings.baseDelayMs = 2.0f;

    for (int i = 0; i < (int) lowRate + 10; ++i)
        process (voices, 0.0f, 0, settings);

    std::vector<float> output;
    for (int i = 0; i < 50000; ++i)
        output.push_back (process (voices, (float) ((i * 37) % 101) / 101.0f, 0, settings));

    for (int i = 20; i < 50000; ++i)
        ASSERT_EQ (output[(size_t) i], (float) (((i - 20) * 37) % 101) / 101.0f) << i;
}

/** Measures the delay, in milliseconds, of every call: with a ramp as input the
    interpolated output is the ramp value at the read position, so the delay
    is input minus output.
*/
std::vector<double> measureDelays (ChorusVoices& voices, const VoiceSettings& settings, int numCalls)
{
    std::vector<double> delays;
    for (int n = 1; n <= numCalls; ++n)
    {
        const float out = process (voices, (float) n, 0, settings);
        delays.push_back (((double) n - out) * 1000.0 / sampleRate);
    }
    return delays;
}

TEST (ChorusVoices, SineSweepsTheDelayByHalfTheDepthAtTwiceTheRateSetting)
{
    ChorusVoices voices;
    prepare (voices, sampleRate);
    VoiceSettings settings;
    settings.depthMs = 10.0f;
    settings.baseDelayMs = 20.0f;
    settings.lfoRate = 0.5f; // one sine cycle per second

    const auto delays = measureDelays (voices, settings, 96000);

    // After the one-second glide: D = 20 + 5 sin (2 pi n / fs), the phase
    // advanced before use.
    for (int n = 48001; n <= 96000; n += 97)
    {
        const double expected = 20.0 + 5.0 * std::sin (2.0 * juce::MathConstants<double>::pi * n / sampleRate);
        ASSERT_NEAR (delays[(size_t) n - 1], expected, 2.0e-3) << n;
    }
}

TEST (ChorusVoices, EveryShapeKeepsTheDelayWithinHalfTheDepth)
{
    struct Case
    {
        int waveshape;
        float lfoMix;
        double peakShare; // largest |shape value| the wave reaches
    };
    const Case cases[] = {
        { 0, 0.0f, 1.0 },
        { 1, 0.0f, 0.987 }, // triangle peaks at pi^2 / 10
        { 2, 0.0f, 0.971 },
        { 0, 1.0f, 1.0 },
    };

    for (const auto& c : cases)
    {
        ChorusVoices voices;
        prepare (voices, sampleRate);
        VoiceSettings settings;
        settings.depthMs = 10.0f;
        settings.baseDelayMs = 20.0f;
        settings.lfoRate = 2.5f;
        settings.lfoMix = c.lfoMix;
        settings.waveshape = c.waveshape;

        const auto delays = measureDelays (voices, settings, 48000 * 3);
        const auto [low, high] = std::minmax_element (delays.begin() + 48000, delays.end());

        SCOPED_TRACE (c.waveshape);
        EXPECT_GE (*low, 20.0 - 5.0 - 1.0e-3);
        EXPECT_LE (*high, 20.0 + 5.0 + 1.0e-3);
        EXPECT_NEAR (*high - 20.0, 5.0 * c.peakShare, 0.05);
    }
}

TEST (ChorusVoices, PreparingAgainSilencesTheBuffer)
{
    ChorusVoices voices;
    prepare (voices, sampleRate);
    VoiceSettings settings;
    settle (voices, 0, settings);
    for (int i = 0; i < 1000; ++i)
        process (voices, 1.0f, 0, settings);

    prepare (voices, sampleRate);

    // The smoothers snap to their last targets, so the 5 ms delay holds at once
    // and all that comes back before the new input arrives is silence.
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ (process (voices, 0.75f, 0, settings), 0.0f) << i;
    EXPECT_EQ (process (voices, 0.75f, 0, settings), 0.75f);
}
