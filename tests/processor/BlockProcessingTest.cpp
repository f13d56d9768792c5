/*
 * Checks the block-level behaviour of WendleAudioProcessor numerically, driving it through the
 * shared helpers prepareProcessor, setParameter and processSignal. Most tests either compare
 * output against a closed formula traced from the parameters, or feed two identically prepared
 * processors the same signal and require bit-identical results. They cover the delay, trim gain
 * and soft clip, the fade-in, bypass, mono, oversized host blocks, non-finite input, the Sheen
 * stage and the glide of the centre delay.
 */
#include "ProcessorTestHelpers.h"

#include "dsp/Exciter.h"
#include "dsp/SoftClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Two seconds of settling: the centre-delay glide (1 s) and every other ramp end within it. */
constexpr int settleSamples = 96000;

// Offsetting the seed by 7 makes the right channel differ from the left, so channel mix-ups show
// up as failures.
std::vector<std::vector<float>> stereoSignal (int numSamples, unsigned seed = 1)
{
    return { testSignal (numSamples, sampleRate, seed), testSignal (numSamples, sampleRate, seed + 7) };
}

// memcmp compares bit patterns, so the same NaN counts as equal and +0 and -0 count as different,
// unlike operator==.
bool bitwiseEqual (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

TEST (BlockProcessing, PlainDelayGivesOneAndAHalfTimesTheInput240SamplesLater)
{
    WendleAudioProcessor processor;
    prepareProcessor (processor, 2, sampleRate, blockSize);
    setPlainDelay (processor);

    const auto input = stereoSignal (settleSamples + 4096);
    const auto output = processSignal (processor, input, blockSize);

    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = settleSamples; i < input[0].size(); ++i)
        {
            // 240 samples is 5 ms at 48 kHz.
            const float delayed = input[channel][i - 240];
            ASSERT_FLOAT_EQ (output[channel][i], delayed + 0.5f * delayed) << "channel " << channel << ", sample " << i;
        }
}

TEST (BlockProcessing, DryOnlyOutputIsTheInputTimesTheTrimGain)
{
    for (float trim : { 0.0f, -12.0f, 12.0f })
    {
        WendleAudioProcessor processor;
        prepareProcessor (processor, 2, sampleRate, blockSize);
        setParameter (processor, "mix", 0.0f);
        setParameter (processor, "trim", trim);
        processor.softClipEnabled = false;

        const auto input = stereoSignal (8192);
        const auto output = processSignal (processor, input, blockSize);
        // The trim gain is in dB, offset by 3.5: trim 0 gives 10^(-3.5/20), about 0.6683; trim 3.5
        // gives unity; trim 12 gives 10^(8.5/20), about 2.661.
        const float gain = std::pow (10.0f, (trim - 3.5f) / 20.0f);

        // The first 4096 samples are skipped so the 2400-step trim fade-in has ended; only channel
        // 1 is checked.
        for (size_t i = 4096; i < input[0].size(); ++i)
            ASSERT_NEAR (output[1][i], input[1][i] * gain, 1.0e-6f) << "trim " << trim << ", sample " << i;
    }

    EXPECT_NEAR (std::pow (10.0f, -3.5f / 20.0f), 0.6683f, 1.0e-4f);
}

TEST (BlockProcessing, SoftClipCurve)
{
    struct Case
    {
        float input;
        float expected;
        float tolerance;
    };
    // The curve is odd, fixed at 0 and ±1, and levels off at about 2.1640, which is (e + 1) / (e -
    // 1); ±1000 checks that the bound still holds where the exponential overflows.
    const Case cases[] = {
        { 1.0f, 1.0f, 1.0e-7f },         { -1.0f, -1.0f, 1.0e-7f },     { 0.0f, 0.0f, 0.0f },
        { 0.5f, 0.5300f, 5.0e-5f },      { 3.0f, 1.9587f, 5.0e-5f },    { -3.0f, -1.9587f, 5.0e-5f },
        { 88.0f, 2.1640f, 5.0e-5f },     { 1000.0f, 2.1640f, 5.0e-5f }, // e^y overflows single precision
        { -1000.0f, -2.1640f, 5.0e-5f },
    };

    for (const auto& c : cases)
    {
        const float result = softClip (c.input);
        EXPECT_TRUE (std::isfinite (result)) << c.input;
        EXPECT_NEAR (result, c.expected, c.tolerance) << c.input;
    }
}

TEST (BlockProcessing, SoftClipBoundsTheChorusOutputOnlyWhileEnabled)
{
    for (bool analog : { true, false })
    {
        WendleAudioProcessor processor;
        prepareProcessor (processor, 2, sampleRate, blockSize);
        setParameter (processor, "mix", 0.0f);
        setParameter (processor, "trim", 12.0f);
        processor.softClipEnabled = analog;

        // A constant 4.0 over 8192 samples lets the fade-in finish, so the last sample is settled.
        // Unclipped it is about 4 × 2.661 = 10.64, which explains the looser tolerance in the
        // Digital case.
        const std::vector<std::vector<float>> loud (2, std::vector<float> (8192, 4.0f));
        const auto output = processSignal (processor, loud, blockSize);
        const float settled = output[0].back();

        if (analog)
            EXPECT_NEAR (settled, softClip (4.0f * std::pow (10.0f, 8.5f / 20.0f)), 1.0e-6f);
        else
            EXPECT_NEAR (settled, 4.0f * std::pow (10.0f, 8.5f / 20.0f), 1.0e-4f);
    }
}

TEST (BlockProcessing, FirstBlockFadesInOverTheTrimRampSharedByTheChannels)
{
    WendleAudioProcessor processor;
    prepareProcessor (processor, 2, sampleRate, blockSize);
    setParameter (processor, "mix", 0.0f);
    setParameter (processor, "trim", 3.5f); // unity target gain
    processor.softClipEnabled = false;

    // A single block of ones makes each output sample equal to the ramp's gain at that step.
    const std::vector<std::vector<float>> ones (2, std::vector<float> (blockSize, 1.0f));
    const auto output = processSignal (processor, ones, blockSize);

    // The gain ramps from 0 to 1 in floor (0.05 * fs) = 2400 steps; channel 0
    // takes the first 512 steps, channel 1 the next 512.
    for (int i = 0; i < blockSize; ++i)
    {
        // Channel 0 sample i reads (i + 1) / 2400, and channel 1 continues from step 513, ending
        // at 1024 / 2400, about 0.427.
        ASSERT_NEAR (output[0][(size_t) i], (float) (i + 1) / 2400.0f, 1.0e-5f) << i;
        ASSERT_NEAR (output[1][(size_t) i], (float) (blockSize + i + 1) / 2400.0f, 1.0e-5f) << i;
    }
}

TEST (BlockProcessing, BypassIsBitExactWhateverTheOtherSwitchesSay)
{
    WendleAudioProcessor processor;
    prepareProcessor (processor, 2, sampleRate, blockSize);
    // onoff 0 is bypass. The NaN, infinity, out-of-range and denormal samples only survive
    // bit-exactly if no arithmetic touches the signal.
    setParameter (processor, "onoff", 0.0f);
    setParameter (processor, "sheen", 1.0f);
    setParameter (processor, "trim", 12.0f);
    processor.softClipEnabled = true;

    auto input = stereoSignal (4096);
    input[0][100] = std::numeric_limits<float>::quiet_NaN();
    input[1][200] = std::numeric_limits<float>::infinity();
    input[0][300] = 37.5f;
    input[1][400] = 1.0e-40f; // denormal

    const auto output = processSignal (processor, input, blockSize);
    EXPECT_TRUE (bitwiseEqual (output[0], input[0]));
    EXPECT_TRUE (bitwiseEqual (output[1], input[1]));
}

TEST (BlockProcessing, BypassFreezesTheVoicesAndMetersDecay)
{
    // A processor that is switched off for a while continues, once back on,
    // exactly as one that never saw the bypassed blocks.
    WendleAudioProcessor interrupted, reference;
    for (auto* processor : { &interrupted, &reference })
    {
        prepareProcessor (*processor, 2, sampleRate, blockSize);
        setParameter (*processor, "depth", 6.0f);
        setParameter (*processor, "feed", 60.0f);
        setParameter (*processor, "lfomix", 40.0f);
        setParameter (*processor, "phase", 90.0f);
    }

    const auto before = stereoSignal (blockSize * 20, 3);
    const auto during = stereoSignal (blockSize * 8, 5);
    const auto after = stereoSignal (blockSize * 20, 9);

    processSignal (interrupted, before, blockSize);
    processSignal (reference, before, blockSize);

    setParameter (interrupted, "onoff", 0.0f);
    // During 8 bypassed blocks the meters must fall, yet not reach zero.
    const float levelBeforeBypass = interrupted.meterLevelLeft.load();
    processSignal (interrupted, during, blockSize);
    EXPECT_LT (interrupted.meterLevelLeft.load(), levelBeforeBypass);
    EXPECT_GT (interrupted.meterLevelLeft.load(), 0.0f);
    setParameter (interrupted, "onoff", 1.0f);

    // Bit equality with a processor that never saw the bypassed audio shows that the voices
    // neither advanced nor wrote during bypass.
    const auto resumed = processSignal (interrupted, after, blockSize);
    const auto expected = processSignal (reference, after, blockSize);
    EXPECT_TRUE (bitwiseEqual (resumed[0], expected[0]));
    EXPECT_TRUE (bitwiseEqual (resumed[1], expected[1]));
}

TEST (BlockProcessing, MonoIsTheFirstChannelOfStereoAndDrivesBothMeters)
{
    WendleAudioProcessor mono, stereo;
    prepareProcessor (mono, 1, sampleRate, blockSize);
    prepareProcessor (stereo, 2, sampleRate, blockSize);
    for (auto* processor : { &mono, &stereo })
    {
        setParameter (*processor, "depth", 4.0f);
        setParameter (*processor, "feed", 30.0f);
    }

    const auto input = stereoSignal (blockSize * 30);
    // The mono processor gets only the left input channel.
    const auto monoOutput = processSignal (mono, { input[0] }, blockSize);
    const auto stereoOutput = processSignal (stereo, input, blockSize);

    // The two channels of stereo share the trim ramp, so the fade-in differs;
    // once it has ended (2400 steps) mono equals stereo's first channel.
    const std::vector<float> monoTail (monoOutput[0].begin() + 2400, monoOutput[0].end());
    const std::vector<float> stereoTail (stereoOutput[0].begin() + 2400, stereoOutput[0].end());
    EXPECT_TRUE (bitwiseEqual (monoTail, stereoTail));

    // The right meter is a second pass of channel 0's envelope, one step
    // further than the left one: it can only have risen or fallen less.
    EXPECT_GT (mono.meterLevelLeft.load(), 0.0f);
    EXPECT_GT (mono.meterLevelRight.load(), 0.0f);
    // In mono the right meter is driven by channel 0 as well, yet it must not simply copy the left
    // value.
    EXPECT_NE (mono.meterLevelRight.load(), mono.meterLevelLeft.load());
}

TEST (BlockProcessing, OversizedHostBlocksAreProcessedAsConsecutiveAnnouncedBlocks)
{
    WendleAudioProcessor oversized, chunked;
    for (auto* processor : { &oversized, &chunked })
    {
        prepareProcessor (*processor, 2, sampleRate, blockSize);
        setParameter (*processor, "sheen", 1.0f);
        setParameter (*processor, "depth", 5.0f);
    }

    // Host blocks of 1636 samples against a 512-sample preparation must sound
    // like blocks of 512, 512, 512 and 100.
    constexpr int hostBlock = blockSize * 3 + 100;
    const auto input = stereoSignal (hostBlock * 6);
    const auto output = processSignal (oversized, input, hostBlock);

    std::vector<std::vector<float>> expected;
    // The expected output feeds each 1636-sample piece through processSignal in 512-sample steps,
    // giving the 512, 512, 512, 100 split.
    for (int start = 0; start < (int) input[0].size(); start += hostBlock)
    {
        std::vector<std::vector<float>> piece;
        for (const auto& channel : input)
            piece.emplace_back (channel.begin() + start, channel.begin() + start + hostBlock);

        const auto processed = processSignal (chunked, piece, blockSize);
        expected.resize (2);
        for (size_t channel = 0; channel < 2; ++channel)
            expected[channel].insert (expected[channel].end(), processed[channel].begin(), processed[channel].end());
    }

    EXPECT_TRUE (bitwiseEqual (output[0], expected[0]));
    EXPECT_TRUE (bitwiseEqual (output[1], expected[1]));
}

TEST (BlockProcessing, NonFiniteOrAbsurdlyLoudInputIsTreatedAsSilenceInsideTheEffect)
{
    // Feedback keeps whatever enters the loop: without feedback a read that
    // overflows still leaves a NaN (input + 0 * infinity) in the buffer.
    for (const float feedback : { 0.0f, 100.0f })
    {
        WendleAudioProcessor poisoned, clean;
        for (auto* processor : { &poisoned, &clean })
        {
            prepareProcessor (*processor, 2, sampleRate, blockSize);
            setParameter (*processor, "feed", feedback);
            setParameter (*processor, "sheen", 1.0f);
            processor->softClipEnabled = false;
        }

        // Left and right at a few moments; up to 2^64 a sample passes.
        constexpr float largest = std::numeric_limits<float>::max();
        // 2^64 is exactly representable as a float. It passes unchanged, while nextafter toward
        // largest gives the next float above it, which must be silenced.
        const float limit = 18446744073709551616.0f;
        const struct
        {
            size_t at;
            float left, right;
        } badSamples[] = {
            { 1000, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() },
            { 1001, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() },
            { 5000, largest, -std::numeric_limits<float>::infinity() },
            { 5001, -largest, std::nextafter (limit, largest) },
            { 9000, -1.0e30f, 3.0e38f },
        };

        auto input = stereoSignal (blockSize * 40);
        auto cleaned = input;
        for (const auto& bad : badSamples)
        {
            input[0][bad.at] = bad.left;
            input[1][bad.at] = bad.right;
            // Both channels are zeroed at every bad moment, since each entry makes both channels
            // bad.
            cleaned[0][bad.at] = cleaned[1][bad.at] = 0.0f;
        }
        // Set in both signals, and only on the left, so this exact value must go through the
        // effect like any ordinary sample.
        input[0][12000] = cleaned[0][12000] = limit;

        const auto output = processSignal (poisoned, input, blockSize);
        const auto expected = processSignal (clean, cleaned, blockSize);

        SCOPED_TRACE (feedback);
        EXPECT_TRUE (bitwiseEqual (output[0], expected[0]));
        EXPECT_TRUE (bitwiseEqual (output[1], expected[1]));
        // Only the left channel is checked here; the right is covered by bit equality with the
        // clean run.
        EXPECT_TRUE (std::all_of (output[0].begin(), output[0].end(), [] (float x) { return std::isfinite (x); }));
        EXPECT_TRUE (std::isfinite (poisoned.meterLevelLeft.load()));
        EXPECT_TRUE (std::isfinite (poisoned.meterLevelRight.load()));
    }
}

TEST (BlockProcessing, SheenAddsOneAndAHalfTimesTheExcitersOutput)
{
    WendleAudioProcessor withSheen, withoutSheen;
    for (auto* processor : { &withSheen, &withoutSheen })
    {
        prepareProcessor (*processor, 2, sampleRate, blockSize);
        setParameter (*processor, "depth", 2.0f);
    }
    setParameter (withSheen, "sheen", 1.0f);

    const auto input = stereoSignal (blockSize * 20);
    const auto chorus = processSignal (withoutSheen, input, blockSize);
    const auto sheen = processSignal (withSheen, input, blockSize);

    // A separate Exciter runs over the no-Sheen output in the same 512-sample steps, giving the e
    // term of the formula below.
    Exciter exciter;
    exciter.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    auto excited = chorus;
    for (size_t start = 0; start < chorus[0].size(); start += blockSize)
    {
        float* channels[] = { excited[0].data() + start, excited[1].data() + start };
        exciter.process (juce::dsp::AudioBlock<float> (channels, 2, blockSize));
    }

    // Once the blend has settled at 0.6 wet / 0.4 dry: 2.5 (0.6 e + 0.4 x) = x + 1.5 e.
    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = 4800; i < chorus[0].size(); ++i)
            ASSERT_NEAR (sheen[channel][i], chorus[channel][i] + 1.5f * excited[channel][i], 1.0e-5f) << i;
}

TEST (BlockProcessing, SheenKeepsSilenceSilent)
{
    WendleAudioProcessor processor;
    prepareProcessor (processor, 2, sampleRate, blockSize);
    setParameter (processor, "sheen", 1.0f);
    setParameter (processor, "feed", 80.0f);

    // ASSERT_EQ against exact zero fails on any leftover denormal or DC, even with feedback at 80.
    const std::vector<std::vector<float>> silence (2, std::vector<float> (blockSize * 10, 0.0f));
    for (const auto& channel : processSignal (processor, silence, blockSize))
        for (float sample : channel)
            ASSERT_EQ (sample, 0.0f);
}

TEST (BlockProcessing, TimeChangeGlidesTheCentreDelayInsteadOfJumping)
{
    WendleAudioProcessor processor;
    prepareProcessor (processor, 2, sampleRate, blockSize);
    setPlainDelay (processor);
    // Settling first means the glide starts from the steady 5 ms delay.
    const auto input = stereoSignal (settleSamples);
    processSignal (processor, input, blockSize);

    // A ramp reveals the delay as input minus output; 1.5 times, see above.
    setParameter (processor, "time", 2.0f);
    // With input i / 1000 and output 1.5 × (i − d) / 1000, input minus output / 1.5 is d / 1000.
    // The scaling below turns that into ms: d = 240 gives 0.24 × 10^6 / 48000 = 5 ms.
    std::vector<std::vector<float>> ramp (2, std::vector<float> (48000));
    for (size_t i = 0; i < ramp[0].size(); ++i)
        ramp[0][i] = ramp[1][i] = (float) i / 1000.0f;
    const auto output = processSignal (processor, ramp, blockSize);

    // From 5 ms to 20 ms in a straight line over one second.
    for (size_t i = 2000; i < output[0].size(); i += 480)
    {
        // Checking starts at sample 2000, past the longest delay of 960 samples, so every read
        // comes from the ramp rather than the earlier noise.
        const double delayMs = ((double) ramp[0][i] - output[0][i] / 1.5) * 1000.0 * 1000.0 / sampleRate;
        EXPECT_NEAR (delayMs, 5.0 + 15.0 * (double) (i + 1) / sampleRate, 0.01) << i;
    }
}
