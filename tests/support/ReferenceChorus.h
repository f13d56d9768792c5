/*
 * Implements the chorus effect path sample by sample as a comparison model. Chorus splits each
 * buffer into chunks of the prepared size and runs each channel's samples through two of its three
 * Voice objects. It blends the voices with the dry input, then applies trim gain, an optional soft
 * clip and, when sheen is on, the Exciter through a dry/wet mixer. Each Voice owns a delay buffer,
 * per-channel smoothers and two LFOs, and returns one interpolated delayed sample per call.
 * prepare must run before process; until then, and after renew, process leaves buffers untouched.
 */
#pragma once

#include "dsp/ChorusEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

/** The reference engine: the effect path written the straight way, one voice
    call per sample and channel, with the C library's sin, fmod, exp and pow and
    the framework's processors. It is the oracle that the shipped block engine
    is compared with in the tests and benchmarks; it is not part of the plug-in.
*/
namespace Reference
{
/** One chorus voice serving two channels, sample by sample. */
class Voice
{
public:
    void prepare (double newSampleRate)
    {
        // The buffer holds 5 seconds plus one slot: at 48 kHz, 240000 + 1 = 240001 samples per
        // channel.
        const auto maximumDelaySamples = (int) (5000.0 * newSampleRate / 1000.0);
        delayBuffer.setSize (2, maximumDelaySamples + 1, false, false, true);
        delayBuffer.clear();
        writeIndex.fill (0);

        for (int channel = 0; channel < 2; ++channel)
        {
            // The centre delay glides over 1 second and the other settings over 0.1 second. Each
            // channel has its own smoothers, so the two channels a voice may serve move
            // independently.
            baseDelaySmoother[(size_t) channel].reset (newSampleRate, 1.0);
            for (auto* smoothers : { &feedbackSmoother, &depthSmoother, &lfoMixSmoother, &phaseOffsetSmoother })
                (*smoothers)[(size_t) channel].reset (newSampleRate, 0.1);
        }

        sampleRate = newSampleRate;

        for (auto* lfo : { &mainLfo, &fastLfo })
        {
            lfo->sampleRate = newSampleRate;
            lfo->phase.fill (0.0);
            lfo->frequency = 1.0;
            lfo->phaseIncrement = 1.0 / newSampleRate * 2.0 * twoPi;
        }
    }

    /** Forgets the settings the smoothers last glided to: a new voice has
        none, and its first preparation starts them from 0.
    */
    void forgetSettings()
    {
        for (auto* smoothers :
             { &feedbackSmoother, &baseDelaySmoother, &depthSmoother, &lfoMixSmoother, &phaseOffsetSmoother })
            *smoothers = {};
    }

    float processSample (float inputSample,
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
        // The index moves before the write, so samples[write] always holds the newest input and
        // the read position is measured back from it.
        if (++write >= length)
            write = 0;
        samples[write] = inputSample;

        const double rate = lfoRate;
        // Any waveshape other than 0 and 1 (index 2, Random) halves both LFO rates; the fast LFO
        // always runs at 5.2 times the main one.
        const bool halfSpeed = waveshape != 0 && waveshape != 1;
        advance (mainLfo, halfSpeed ? 0.5 * rate : rate, channel);
        advance (fastLfo, halfSpeed ? 5.2 * rate * 0.5 : 5.2 * rate, channel);

        // LFO Blend crossfades the main and fast LFOs and the sum is halved, so a sine swings the
        // delay by ±depth/2 ms: depth 3 ms around a 5 ms centre reads between 3.5 and 6.5 ms.
        const double modulation = ((double) (1.0f - mix) * shapeValue (mainLfo, channel, phaseProportion, waveshape) +
                                   (double) mix * shapeValue (fastLfo, channel, phaseProportion, waveshape)) *
                                  0.5;

        const auto delayMs = (float) ((double) centreDelayMs + (double) depth * modulation);
        lastDelay[ch] = delayMs;
        // Delay in samples is ms × rate / 1000: 5 ms at 48 kHz lies 240 samples behind the newest
        // input.
        const double readPosition = (double) write - (double) delayMs * sampleRate / 1000.0;

        const double readFloor = std::floor (readPosition);
        const double fraction = readPosition - readFloor;
        // Corrects by a single buffer length, so it relies on each index lying less than one
        // length outside the buffer.
        auto wrap = [length] (int index)
        { return index < 0 ? index + length : (index >= length ? index - length : index); };

        const int index0 = wrap ((int) readFloor);
        const int indexBefore = wrap (index0 - 1);
        const int index1 = wrap (index0 + 1);
        const int index2 = wrap (index0 + 2);

        // Third-order Lagrange weights, with the four taps at nodes 1 to 4 and x between 2 and 3.
        // A fraction of 0 gives x = 2, weight0 = 1 and the others 0, returning samples[index0]
        // exactly. The fraction is rounded to float before being widened again.
        const float d = (float) fraction + 2.0f;
        const double x = d;
        const double weightBefore = -(x - 2.0) * (x - 3.0) * (x - 4.0) / 6.0;
        const double weight0 = (x - 1.0) * (x - 3.0) * (x - 4.0) / 2.0;
        const double weight1 = -(x - 1.0) * (x - 2.0) * (x - 4.0) / 2.0;
        const double weight2 = (x - 1.0) * (x - 2.0) * (x - 3.0) / 6.0;

        const auto output = (float) (weightBefore * samples[indexBefore] + weight0 * samples[index0] +
                                     weight1 * samples[index1] + weight2 * samples[index2]);

        // Feedback is added to the slot just written, after the read, so it reaches the output
        // only when the read position comes back to that slot, one delay later.
        samples[write] += feedback * output;
        return output;
    }

    /** The delay in milliseconds a channel's last sample was read at. */
    float lastDelayMs (int channel) const
    {
        return lastDelay[(size_t) channel];
    }

private:
    static constexpr double pi = 3.141592653589793;
    static constexpr double twoPi = 6.283185307179586;

    struct Lfo
    {
        double frequency = 0.0;
        double sampleRate = 0.0;
        double phaseIncrement = 0.0;
        std::array<double, 2> phase {};
    };

    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    static void advance (Lfo& lfo, double frequencySetting, int channel)
    {
        if (frequencySetting != lfo.frequency)
        {
            lfo.frequency = frequencySetting;
            // The phase gains 2·2π per period of the setting and wraps at 4π, so sin(phase) runs
            // at twice the setting. Chorus passes half the Frequency parameter: Frequency 1 Hz
            // gives a setting of 0.5 and one sine cycle per second.
            lfo.phaseIncrement = frequencySetting / lfo.sampleRate * 2.0 * twoPi;
        }

        auto& phase = lfo.phase[(size_t) channel];
        phase += lfo.phaseIncrement;

        if (phase > 2.0 * twoPi)
            phase -= 2.0 * twoPi;
    }

    static double shapeValue (const Lfo& lfo, int channel, float phaseProportion, int waveshape)
    {
        const double phase = lfo.phase[(size_t) channel];
        const double offset = twoPi * (double) phaseProportion;

        if (waveshape == 0)
            return std::sin (phase - offset);

        if (waveshape == 1)
        {
            // Builds the triangle from the distance of a shifted phase to π. With u in [0, 2π), |u
            // − π| − π/2 stays within ±π/2, and scaling by π/5 gives about ±0.99. The 1.5π shift
            // makes it pass zero rising when phase equals offset, as the sine does.
            const double u = std::fmod (1.5 * pi + phase - offset, twoPi);
            return (pi / 5.0) * (std::abs (u - pi) - pi / 2.0);
        }

        const double u = phase - offset;
        // Any other shape sums five sines at 3, 1.5, 1.25, 1 and 0.75 times the phase, averages
        // them and scales by 1.3, so peaks can reach ±1.3.
        return 1.3 *
               (std::sin (3.0 * u) + std::sin (1.5 * u) + std::sin (1.25 * u) + std::sin (u) + std::sin (0.75 * u)) /
               5.0;
    }

    juce::AudioBuffer<float> delayBuffer;
    std::array<int, 2> writeIndex {};
    std::array<float, 2> lastDelay {};
    double sampleRate = 0.0;
    std::array<Smoother, 2> feedbackSmoother, baseDelaySmoother, depthSmoother, lfoMixSmoother, phaseOffsetSmoother;
    Lfo mainLfo, fastLfo;
};

/** The soft clip with the C library's single-precision exponential. */
inline float softClip (float y)
{
    constexpr double eulerPlusOne = 3.718281828459045;
    constexpr double eulerMinusOne = 1.718281828459045;

    // The result equals tanh(y/2)/tanh(1/2), so y = 1 maps to 1 and the output tends to
    // ±(e+1)/(e−1), about ±2.16. An exponential that overflows returns the positive limit. A large
    // negative y makes the exponential 0, which gives the negative limit.
    const float exponential = std::exp (y);
    if (std::isinf (exponential))
        return (float) (eulerPlusOne / eulerMinusOne);

    const double e = exponential;
    return (float) (((e - 1.0) * eulerPlusOne) / ((e + 1.0) * eulerMinusOne));
}

/** The exciter built from the framework's filter and compressor. */
class Exciter
{
public:
    Exciter() : filterCoefficients (new juce::dsp::IIR::Coefficients<float>())
    {
    }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        compressor.prepare (spec);
        compressor.setThreshold (-12.0f);
        compressor.setRatio (1.6f);
        compressor.setAttack (0.01f);
        compressor.setRelease (0.003f);

        filters.clear();
        // Every filter shares the one coefficients object, so the high-pass values copied into it
        // afterwards reach all channels.
        for (int channel = 0; channel < (int) spec.numChannels; ++channel)
            filters.add (new juce::dsp::IIR::Filter<float> (filterCoefficients));

        *filterCoefficients = *juce::dsp::IIR::Coefficients<float>::makeHighPass (spec.sampleRate, 2000.0f);
    }

    void process (juce::dsp::AudioBlock<float> block)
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
                // x/(1+|x|) keeps the signal within ±1, then (0.8s + 0.2)·s bends it
                // asymmetrically: x = 1 gives s = 0.5 and then 0.3, while x = −1 gives s = −0.5
                // and then 0.1.
                const float shaped = samples[i] / (1.0f + std::abs (samples[i]));
                samples[i] = (0.8f * shaped + 0.2f) * shaped;
            }
        }
    }

private:
    juce::dsp::Compressor<float> compressor;
    juce::dsp::IIR::Coefficients<float>::Ptr filterCoefficients;
    juce::OwnedArray<juce::dsp::IIR::Filter<float>> filters;
};

/** The processor's audio path with the per-sample voices: preparation, the
    chunking of oversized blocks, bypass, the effect path and the sheen stage.
    Parameters come as one set of values per block.
*/
class Chorus
{
public:
    void prepare (double sampleRate, int maximumBlockSize, int channels)
    {
        delayLine1.prepare (sampleRate);
        delayLine2.prepare (sampleRate);
        delayLine3.prepare (sampleRate);

        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) channels };
        numChannels = channels;

        meterFilter.prepare (spec);
        meterFilter.setAttackTime (5.0f);
        meterFilter.setReleaseTime (2000.0f);

        trimGain.reset();
        trimGain.prepare (spec);
        trimGain.setRampDurationSeconds (0.05);

        // Each preparation builds a new mixer with room for up to 10 samples of wet latency.
        dryWetMixer = std::make_unique<juce::dsp::DryWetMixer<float>> (10);
        dryWetMixer->reset();
        dryWetMixer->prepare (spec);

        exciter.prepare (spec);
        preparedBlockSize = maximumBlockSize;
    }

    /** Returns to the state of a new reference chorus that was never
        prepared, keeping only the memory of its delay buffers.
    */
    void renew()
    {
        for (auto* voice : { &delayLine1, &delayLine2, &delayLine3 })
            voice->forgetSettings();
        trimGain = {};
        meterLevelLeft = 0.0f;
        meterLevelRight = 0.0f;
        preparedBlockSize = 0;
    }

    void process (juce::AudioBuffer<float>& buffer, const ChorusEngine::Parameters& parameters)
    {
        const juce::ScopedNoDenormals noDenormals;
        // Zero means never prepared, or renewed since; the buffer then passes unchanged.
        if (preparedBlockSize == 0)
            return;

        const int numSamples = buffer.getNumSamples();
        for (int start = 0; start < numSamples; start += preparedBlockSize)
        {
            // The chunk refers to the buffer's own channel data from start onward, so processing
            // writes straight into the buffer: 1000 samples prepared at 512 run as 512 and then
            // 488.
            juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(),
                                            buffer.getNumChannels(),
                                            start,
                                            juce::jmin (preparedBlockSize, numSamples - start));
            processChunk (chunk, parameters);
        }
    }

    float meterLevelLeft = 0.0f;
    float meterLevelRight = 0.0f;

    /** Voice 1, 2 or 3. */
    const Voice& voice (int number) const
    {
        return number == 1 ? delayLine1 : (number == 2 ? delayLine2 : delayLine3);
    }

private:
    void processChunk (juce::AudioBuffer<float>& buffer, const ChorusEngine::Parameters& p)
    {
        const int numSamples = buffer.getNumSamples();
        // At most two channels, and no more than were prepared, are processed; any further
        // channels pass through unchanged.
        const int channels = juce::jmin (numChannels, buffer.getNumChannels(), 2);

        // Delay Time index 0, 1 or anything else selects a centre delay of 5, 10 or 20 ms.
        const float centreDelay = p.time == 0.0f ? 5.0f : (p.time == 1.0f ? 10.0f : 20.0f);
        // Trim is offset by 3.5 dB, so a Trim of 3.5 gives unity gain.
        trimGain.setGainDecibels (p.trim - 3.5f);

        const bool effectOn = p.onoff == 1.0f;
        if (effectOn)
        {
            for (int channel = 0; channel < channels; ++channel)
            {
                // The left channel runs voices 1 and 2, the right voices 2 and 3, with Phase
                // scaled by 0, 0.33 and 0.66 for voices 1, 2 and 3. Voice 2 keeps separate state
                // per channel, so sharing it does not mix the channels.
                auto& voiceA = channel == 0 ? delayLine1 : delayLine2;
                auto& voiceB = channel == 0 ? delayLine2 : delayLine3;
                const double phaseFactorA = channel == 0 ? 0.0 : 0.33;
                const double phaseFactorB = channel == 0 ? 0.33 : 0.66;
                float* samples = buffer.getWritePointer (channel);

                for (int i = 0; i < numSamples; ++i)
                {
                    // Beyond 2^64 a sample counts as garbage, like one that is not finite.
                    const float input = std::abs (samples[i]) <= 18446744073709551616.0f ? samples[i] : 0.0f;

                    auto runVoice = [&] (Voice& voice, double phaseFactor)
                    {
                        return voice.processSample (input,
                                                    channel,
                                                    p.depth,
                                                    p.freq * 0.5f,
                                                    centreDelay,
                                                    (float) ((double) p.phase * phaseFactor),
                                                    p.lfomix / 100.0f,
                                                    p.feed,
                                                    (int) p.waveshape);
                    };
                    const float wetA = runVoice (voiceA, phaseFactorA);
                    const float wetB = runVoice (voiceB, phaseFactorB);

                    const float wetShare = p.mix / 100.0f;
                    // Voice B enters at half level. Mix 100 gives wetA + 0.5·wetB alone, and Mix 0
                    // gives the cleaned input alone.
                    float output = wetShare * (wetA + 0.5f * wetB) + (1.0f - wetShare) * input;
                    output = trimGain.processSample (output);

                    if (p.softClip)
                        output = softClip (output);

                    samples[i] = output;

                    if (channel == 0)
                    {
                        // A mono buffer sets the right meter from filter channel 0 as well, and
                        // that filter then takes each sample twice.
                        meterLevelLeft = meterFilter.processSample (0, output);
                        if (channels == 1)
                            meterLevelRight = meterFilter.processSample (0, output);
                    }
                    else
                    {
                        meterLevelRight = meterFilter.processSample (channel, output);
                    }
                }
            }
        }
        else
        {
            for (int channel = 0; channel < channels; ++channel)
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    // With the effect off, the audio stays as it came in, without trim, while the
                    // meters decay as two zeros per sample are fed into each processed channel's
                    // filter.
                    meterLevelLeft = meterFilter.processSample (channel, 0.0f);
                    meterLevelRight = meterFilter.processSample (channel, 0.0f);
                }
            }
        }

        // Sheen runs only with the effect on. The mixer holds the dry block, the exciter works on
        // it in place, 60% wet is blended back and the result is multiplied by 2.5.
        if (effectOn && p.sheen == 1.0f)
        {
            juce::dsp::AudioBlock<float> block (
                buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) numSamples);
            dryWetMixer->pushDrySamples (block);
            dryWetMixer->setWetMixProportion (0.6f);
            exciter.process (block);
            dryWetMixer->mixWetSamples (block);
            block.multiplyBy (2.5f);
        }
    }

    Voice delayLine1, delayLine2, delayLine3;
    juce::dsp::Gain<float> trimGain;
    Exciter exciter;
    std::unique_ptr<juce::dsp::DryWetMixer<float>> dryWetMixer;
    juce::dsp::BallisticsFilter<float> meterFilter;
    int numChannels = 2;
    int preparedBlockSize = 0;
};
} // namespace Reference
