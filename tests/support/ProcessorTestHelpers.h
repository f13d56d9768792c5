#pragma once

#include "processor/WendleAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

/** Sets a parameter to a value in its natural units (percent, ms, Hz, dB, choice index, 0/1). */
inline void setParameter (WendleAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** The live value of a parameter in its natural units. */
inline float parameterValue (WendleAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

/** Settings that reduce the chorus to a plain delay: one voice at the centre
    delay plus half of another, no modulation, no feedback, no soft clip, unity trim gain.
*/
inline void setPlainDelay (WendleAudioProcessor& processor)
{
    setParameter (processor, "mix", 100.0f);
    setParameter (processor, "depth", 0.0f);
    setParameter (processor, "feed", 0.0f);
    setParameter (processor, "lfomix", 0.0f);
    setParameter (processor, "time", 0.0f);
    setParameter (processor, "trim", 3.5f);
    processor.softClipEnabled = false;
}

/** Runs a signal through the processor in blocks and returns the output,
    channel by channel; afterEachBlock, when given, is called after each block.
*/
inline std::vector<std::vector<float>> processSignal (WendleAudioProcessor& processor,
                                                      const std::vector<std::vector<float>>& input,
                                                      int blockSize,
                                                      const std::function<void()>& afterEachBlock = {})
{
    const int numChannels = (int) input.size();
    const int numSamples = (int) input[0].size();
    std::vector<std::vector<float>> output (input);

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int length = juce::jmin (blockSize, numSamples - start);
        block.setSize (numChannels, length, false, false, true);

        for (int channel = 0; channel < numChannels; ++channel)
            block.copyFrom (channel, 0, input[(size_t) channel].data() + start, length);

        processor.processBlock (block, midi);

        for (int channel = 0; channel < numChannels; ++channel)
            std::copy (block.getReadPointer (channel),
                       block.getReadPointer (channel) + length,
                       output[(size_t) channel].begin() + start);
        if (afterEachBlock)
            afterEachBlock();
    }

    return output;
}

/** A deterministic test signal: a sum of two sines with a little noise. */
inline std::vector<float> testSignal (int numSamples, double sampleRate, unsigned seed = 1)
{
    juce::Random random ((juce::int64) seed);
    std::vector<float> signal ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        signal[(size_t) i] = (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) +
                                      0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 3170.0 * t) +
                                      0.05 * (random.nextDouble() * 2.0 - 1.0));
    }

    return signal;
}

/** A processor prepared for a bus layout of one or two channels. */
inline void prepareProcessor (WendleAudioProcessor& processor, int numChannels, double sampleRate, int blockSize)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}
