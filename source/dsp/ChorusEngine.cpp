#include "dsp/ChorusEngine.h"

#include "dsp/SoftClip.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float trimOffsetDb = -3.5f;
constexpr double trimRampSeconds = 0.05;
constexpr float meterAttackMs = 5.0f;
constexpr float meterReleaseMs = 2000.0f;
constexpr double sheenBlendRampSeconds = 0.05;
constexpr float sheenWetProportion = 0.6f;
constexpr float sheenOutputGain = 2.5f;

/** Centre delay of the voices for a "time" choice index, in milliseconds. */
float centreDelayMs (float timeIndex) noexcept
{
    if (timeIndex == 0.0f)
        return 5.0f;
    if (timeIndex == 1.0f)
        return 10.0f;
    return 20.0f;
}

/** Copies samples, each one that is not finite, or beyond +/-2^64 (some 385 dB
    above full scale), as silence. A non-finite sample would circulate in the
    feedback loop, the exciter's filter and the meter forever; one near the
    largest float overflows in the voices' reads, and the infinity, or the NaN
    that feedback makes of it, would do the same. Below 2^64 no sum of the
    effect path comes near overflowing.
*/
WENDLE_SIMD_CLONES void finiteOrSilent (const float* __restrict samples, int count, float* __restrict output) noexcept
{
    constexpr float largestInput = 18446744073709551616.0f;
    for (int i = 0; i < count; ++i)
        output[i] = std::abs (samples[i]) <= largestInput ? samples[i] : 0.0f;
}

/** One channel's output and the inputs it is mixed from. */
struct ChannelMix
{
    const float* dry;
    const float* voiceA;
    const float* voiceB;
    const float* gains;
    float* output;
};

/** The dry share and the chorus, trimmed and optionally soft-clipped, for samples [start, end). */
template <bool clip>
WENDLE_ALWAYS_INLINE void mixRun (const ChannelMix& channel, float wetShare, int start, int end) noexcept
{
    const float dryShare = 1.0f - wetShare;
    const float* __restrict dry = channel.dry;
    const float* __restrict voiceA = channel.voiceA;
    const float* __restrict voiceB = channel.voiceB;
    const float* __restrict gains = channel.gains;
    float* __restrict output = channel.output;

    for (int i = start; i < end; ++i)
    {
        const float mixed = (wetShare * (voiceA[i] + 0.5f * voiceB[i]) + dryShare * dry[i]) * gains[i];
        output[i] = clip ? softClip (mixed) : mixed;
    }
}

/** The meter envelopes over the output samples [start, end). In mono the
    envelope takes two steps per sample, and first is the last sample's first.
    In stereo both channels step side by side in one register, each lane with
    the same arithmetic as a step on its own, so that one chain of dependent
    operations serves both.
*/
template <int numChannels>
WENDLE_ALWAYS_INLINE void followRun (const ChannelMix* channels,
                                     int start,
                                     int end,
                                     float attack,
                                     float release,
                                     float* envelope,
                                     float& first) noexcept
{
    if constexpr (numChannels == 1)
    {
        for (int i = start; i < end; ++i)
        {
            const float sample = channels[0].output[i];
            first = PeakEnvelope::follow (envelope[0], sample, attack, release);
            envelope[0] = PeakEnvelope::follow (first, sample, attack, release);
        }
    }
    else
    {
#if defined(__GNUC__)
        using Lanes = PeakEnvelope::Lanes;
        const Lanes attacks = { attack, attack, attack, attack };
        const Lanes releases = { release, release, release, release };
        const float* left = channels[0].output;
        const float* right = channels[1].output;

        Lanes previous = { envelope[0], envelope[1], 0.0f, 0.0f };
        for (int i = start; i < end; ++i)
            previous = PeakEnvelope::follow (previous, Lanes { left[i], right[i], 0.0f, 0.0f }, attacks, releases);
        envelope[0] = previous[0];
        envelope[1] = previous[1];
#else
        for (int i = start; i < end; ++i)
            for (int c = 0; c < numChannels; ++c)
                envelope[c] = PeakEnvelope::follow (envelope[c], channels[c].output[i], attack, release);
#endif
    }
}

/** Mixes every channel and runs the meter envelopes over the output. The
    envelopes are chains of dependent steps, slow but few instructions; each
    short run of them follows the samples mixed one run earlier and is issued
    right after the vectorised mixing of the next run, so that the processor
    works on both at once.
*/
template <bool clip, int numChannels>
WENDLE_SIMD_CLONES void mixAndFollow (const ChannelMix* channels,
                                      float wetShare,
                                      int numSamples,
                                      float attack,
                                      float release,
                                      float* envelopes,
                                      float& firstStep) noexcept
{
    constexpr int run = 16;

    float envelope[numChannels];
    for (int c = 0; c < numChannels; ++c)
        envelope[c] = envelopes[c];
    float first = firstStep;

    int followed = 0;
    int start = 0;
    for (; start + run <= numSamples; start += run)
    {
        for (int c = 0; c < numChannels; ++c)
            mixRun<clip> (channels[c], wetShare, start, start + run);

        followRun<numChannels> (channels, followed, start, attack, release, envelope, first);
        followed = start;
    }

    for (int c = 0; c < numChannels; ++c)
        mixRun<clip> (channels[c], wetShare, start, numSamples);
    followRun<numChannels> (channels, followed, numSamples, attack, release, envelope, first);

    for (int c = 0; c < numChannels; ++c)
        envelopes[c] = envelope[c];
    firstStep = first;
}
} // namespace

void ChorusEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    voices.prepare (spec);

    meterFilter.setTimes (meterAttackMs, meterReleaseMs);
    meterFilter.prepare (spec);

    // The gain keeps its last target across preparations; from the very first
    // one it starts at 0, so playback fades in.
    trimGain.reset (spec.sampleRate, trimRampSeconds);

    sheenWetGain.setCurrentAndTargetValue (1.0f);
    sheenDryGain.setCurrentAndTargetValue (0.0f);
    sheenWetGain.reset (spec.sampleRate, sheenBlendRampSeconds);
    sheenDryGain.reset (spec.sampleRate, sheenBlendRampSeconds);

    exciter.prepare (spec);

    const auto blockSize = (size_t) spec.maximumBlockSize;
    for (auto& channel : dryInput)
        channel.assign (blockSize, 0.0f);
    for (auto& lane : laneOutput)
        lane.assign (blockSize, 0.0f);
    for (auto& channel : sheenDry)
        channel.assign (blockSize, 0.0f);
    rampGains.assign (blockSize * ChorusVoices::maximumChannels, 0.0f);
    trimGains.assign (blockSize * ChorusVoices::maximumChannels, 0.0f);
    trimGainsHeld = false;
}

void ChorusEngine::reset() noexcept
{
    voices.reset();
    meterFilter.reset();
    meterLevelLeft = 0.0f;
    meterLevelRight = 0.0f;

    trimGain.setCurrentAndTargetValue (0.0f);
    trimDb = std::numeric_limits<float>::quiet_NaN();
    trimTarget = 0.0f;

    sheenWetGain.setCurrentAndTargetValue (1.0f);
    sheenDryGain.setCurrentAndTargetValue (0.0f);

    exciter.reset();

    // The working buffers as the preparation left them.
    for (auto* buffers : { &dryInput, &sheenDry })
        for (auto& channel : *buffers)
            std::fill (channel.begin(), channel.end(), 0.0f);
    for (auto& lane : laneOutput)
        std::fill (lane.begin(), lane.end(), 0.0f);
    std::fill (rampGains.begin(), rampGains.end(), 0.0f);
    std::fill (trimGains.begin(), trimGains.end(), 0.0f);
    trimGainsHeld = false;
    heldTrimGain = 0.0f;
}

void ChorusEngine::process (const juce::dsp::ProcessContextReplacing<float>& context,
                            const Parameters& parameters) noexcept
{
    auto block = context.getOutputBlock();

    if (parameters.trim != trimDb)
    {
        trimDb = parameters.trim;
        trimTarget = juce::Decibels::decibelsToGain (trimDb + trimOffsetDb);
    }
    trimGain.setTargetValue (trimTarget);

    if (parameters.onoff != 1.0f)
    {
        decayMeters ((int) block.getNumChannels(), (int) block.getNumSamples());
        return;
    }

    processEffect (block, parameters);

    if (parameters.sheen == 1.0f)
        processSheen (block);
}

void ChorusEngine::processEffect (juce::dsp::AudioBlock<float>& block, const Parameters& parameters) noexcept
{
    const int numChannels = (int) block.getNumChannels();
    const int numSamples = (int) block.getNumSamples();

    for (int channel = 0; channel < numChannels; ++channel)
        finiteOrSilent (block.getChannelPointer ((size_t) channel), numSamples, dryInput[(size_t) channel].data());

    ChorusVoices::Settings settings;
    settings.depthMs = parameters.depth;
    settings.lfoRate = parameters.freq * 0.5f;
    settings.baseDelayMs = centreDelayMs (parameters.time);
    settings.phaseDegrees = parameters.phase;
    settings.lfoMix = parameters.lfomix / 100.0f;
    settings.feedbackPercent = parameters.feed;
    settings.waveshape = (int) parameters.waveshape;

    const float* dryChannels[] = { dryInput[0].data(), dryInput[1].data() };
    float* lanes[] = { laneOutput[0].data(), laneOutput[1].data(), laneOutput[2].data(), laneOutput[3].data() };
    voices.process (dryChannels, lanes, numChannels, numSamples, settings);

    // One smoothed gain serves all channels and advances once per processed
    // sample: channel 0 takes the first steps of a ramp, channel 1 the next.
    // A settled gain is written out once, when it settles.
    if (trimGain.isSmoothing())
    {
        trimGain.fill (trimGains.data(), numChannels * numSamples);
        trimGainsHeld = false;
    }
    else if (!trimGainsHeld || heldTrimGain != trimGain.getTargetValue())
    {
        heldTrimGain = trimGain.getTargetValue();
        std::fill (trimGains.begin(), trimGains.end(), heldTrimGain);
        trimGainsHeld = true;
    }

    // An empty block leaves the meters where they were.
    if (numSamples == 0)
        return;

    const float wetShare = parameters.mix / 100.0f;

    // A second voice that gave the first voice's output reads it from there.
    ChannelMix channels[ChorusVoices::maximumChannels];
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const int secondLane = voices.secondVoiceIsFirst (channel) ? 2 * channel : 2 * channel + 1;
        channels[channel] = { dryInput[(size_t) channel].data(),
                              laneOutput[(size_t) (2 * channel)].data(),
                              laneOutput[(size_t) secondLane].data(),
                              trimGains.data() + channel * numSamples,
                              block.getChannelPointer ((size_t) channel) };
    }

    float envelopes[] = { meterFilter.getState (0), meterFilter.getState (1) };
    float firstStep = meterLevelLeft;
    const float attack = meterFilter.getAttackCoefficient();
    const float release = meterFilter.getReleaseCoefficient();

    if (numChannels == 1)
    {
        if (parameters.softClip)
            mixAndFollow<true, 1> (channels, wetShare, numSamples, attack, release, envelopes, firstStep);
        else
            mixAndFollow<false, 1> (channels, wetShare, numSamples, attack, release, envelopes, firstStep);

        // In mono the right meter follows the second of each sample's two steps.
        meterLevelLeft = firstStep;
        meterLevelRight = envelopes[0];
    }
    else
    {
        if (parameters.softClip)
            mixAndFollow<true, 2> (channels, wetShare, numSamples, attack, release, envelopes, firstStep);
        else
            mixAndFollow<false, 2> (channels, wetShare, numSamples, attack, release, envelopes, firstStep);

        meterLevelLeft = envelopes[0];
        meterLevelRight = envelopes[1];
    }

    // The voices' remaining work runs alongside the meters' last steps.
    voices.finishBlock();

    meterFilter.setState (0, envelopes[0]);
    meterFilter.setState (1, envelopes[1]);
}

void ChorusEngine::decayMeters (int numChannels, int numSamples) noexcept
{
    // Silence passes each channel's envelope twice per sample; both meters end
    // on the last channel's envelope.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            meterLevelLeft = meterFilter.processSample (channel, 0.0f);
            meterLevelRight = meterFilter.processSample (channel, 0.0f);
        }
    }
}

void ChorusEngine::processSheen (juce::dsp::AudioBlock<float>& block) noexcept
{
    const int numChannels = (int) block.getNumChannels();
    const int numSamples = (int) block.getNumSamples();

    for (int channel = 0; channel < numChannels; ++channel)
        std::copy (block.getChannelPointer ((size_t) channel),
                   block.getChannelPointer ((size_t) channel) + numSamples,
                   sheenDry[(size_t) channel].data());

    sheenWetGain.setTargetValue (sheenWetProportion);
    sheenDryGain.setTargetValue (1.0f - sheenWetProportion);

    exciter.process (block);

    // Each gain steps once per sample, for all channels alike.
    const int numGains = juce::jmin (numSamples, (int) rampGains.size() / 2);
    float* wetGains = rampGains.data();
    float* dryGains = rampGains.data() + numGains;
    for (auto [smoother, gains] : { std::pair { &sheenWetGain, wetGains }, std::pair { &sheenDryGain, dryGains } })
    {
        if (smoother->isSmoothing())
            smoother->fill (gains, numGains);
        else
            std::fill (gains, gains + numGains, smoother->getTargetValue());
    }

    for (int channel = 0; channel < numChannels; ++channel)
    {
        float* samples = block.getChannelPointer ((size_t) channel);
        const float* dry = sheenDry[(size_t) channel].data();
        for (int i = 0; i < numSamples; ++i)
            samples[i] = (samples[i] * wetGains[i] + dry[i] * dryGains[i]) * sheenOutputGain;
    }
}
