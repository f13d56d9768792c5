#pragma once

#include "dsp/ChorusEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

/** Bytes read as a stream for the block engine and the reference engine:
    preparations at a sample rate, block size and channel count, parameter
    changes at block boundaries and blocks of input. Both engines get the same
    stream; every output sample and both meter levels after each block must
    agree within the tolerance (the meters with the drift their releases allow
    once the outputs differ at all), and every output sample must be finite,
    except while the effect is off, when both must pass the input bit for bit.

    The bytes, in order: the first preparation (rate, largest block, channels),
    then commands until the bytes, the frame budget or the block budget run
    out, each a byte
    whose value picks the command and the bytes it reads:
      0-1  set a parameter: which (a byte), its value across its range (two bytes)
      2    the Analog soft clip on or off (a byte)
      3    prepare again (rate, largest block, channels); past the
           preparation budget it reads nothing and does nothing
      4-7  process a block: length 1 ... largest (two bytes), mono or stereo
           where prepared for two channels (a byte), the input's kind (a
           byte) and its seed (two bytes)
*/
namespace EngineStream
{
/** The largest difference allowed between the engines' outputs and meter
    levels, up to full scale; above it, the same share of the value.
*/
constexpr float tolerance = 1.0e-5f;

/** Whether the block engine's value agrees with the reference's. Beyond full
    scale (with the soft clip off, and feedback piling up in the voices) the
    engines' different roundings grow with the values, as a float's steps do.
*/
inline bool agreesWithReference (float value, float reference)
{
    return std::abs (value - reference) <= tolerance * std::max (1.0f, std::abs (reference));
}

/** Whether the block engine's meter level agrees with the reference's, given
    how many envelope steps both have taken since their outputs first differed.
    Until then the meters see the same samples and must agree as outputs do.
    After that, every step of a release, whose coefficient is a hair below 1,
    can round the two levels apart by up to about a unit in the last place,
    and nothing pulls them back together: a release from a level far above
    full scale drifts past the tolerance within a few blocks although the
    outputs agree to a few units in the last place. Two such units per step
    are allowed beyond the tolerance; a wrong coefficient, channel or step
    count moves a level by far more per step.
*/
inline bool metersAgree (float value, float reference, long stepsApart)
{
    const float level = std::abs (reference);
    const float unitInLastPlace = std::nextafter (level, std::numeric_limits<float>::infinity()) - level;
    return std::abs (value - reference) <=
           tolerance * std::max (1.0f, level) + 2.0f * (float) stepsApart * unitInLastPlace;
}

/** Frames processed at most per input, so that one input takes milliseconds
    in the sanitized build: time enough at every rate up to 48 kHz for a 0.1 s
    glide to begin and end, after the glides that a preparation settles.
*/
constexpr int frameBudget = 1 << 13;

/** Blocks processed at most per input: each costs the engines a setting-up of
    its own, and a thousand of them go a long way through a glide in blocks of
    a few samples.
*/
constexpr int blockBudget = 1024;

/** Preparations per input at most: each clears seconds of delay buffers, and
    a second and a third show what happens to an engine prepared again, at
    another rate, size or channel count, and again.
*/
constexpr int preparationBudget = 3;

constexpr double sampleRates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr int largestBlockSize = 4096;

struct Outcome
{
    bool agrees = true;
    std::string failure;
};

class ByteReader
{
public:
    ByteReader (const std::uint8_t* bytes, size_t count) : data (bytes), size (count)
    {
    }

    bool empty() const noexcept
    {
        return position >= size;
    }

    /** The next byte, 0 past the end. */
    std::uint8_t byte() noexcept
    {
        return position < size ? data[position++] : 0;
    }

    /** The next two bytes, low byte first. */
    int word() noexcept
    {
        const int low = byte();
        return low | (byte() << 8);
    }

    /** The next four bytes as a float's bits: any value, NaN and infinity among them. */
    float rawFloat() noexcept
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= (std::uint32_t) byte() << (8 * i);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

private:
    const std::uint8_t* data;
    size_t size;
    size_t position = 0;
};

struct ParameterRange
{
    float ChorusEngine::Parameters::*member;
    float minimum, maximum;
    bool whole; // a choice or switch: whole numbers only
};

constexpr ParameterRange parameterRanges[] = {
    { &ChorusEngine::Parameters::mix, 0.0f, 100.0f, false },
    { &ChorusEngine::Parameters::feed, 0.0f, 100.0f, false },
    { &ChorusEngine::Parameters::depth, 0.0f, 10.0f, false },
    { &ChorusEngine::Parameters::freq, 0.0f, 5.0f, false },
    { &ChorusEngine::Parameters::phase, 0.0f, 360.0f, false },
    { &ChorusEngine::Parameters::lfomix, 0.0f, 100.0f, false },
    { &ChorusEngine::Parameters::waveshape, 0.0f, 2.0f, true },
    { &ChorusEngine::Parameters::time, 0.0f, 2.0f, true },
    { &ChorusEngine::Parameters::trim, -12.0f, 12.0f, false },
    { &ChorusEngine::Parameters::onoff, 0.0f, 1.0f, true },
    { &ChorusEngine::Parameters::sheen, 0.0f, 1.0f, true },
};

/** A value across a range from two bytes: the ends exactly at the extremes of the bytes. */
inline float valueInRange (const ParameterRange& range, int word)
{
    const float proportion = (float) word / 65535.0f;
    const float value = range.minimum + proportion * (range.maximum - range.minimum);
    return range.whole ? std::round (value) : juce::jlimit (range.minimum, range.maximum, value);
}

/** Fills a block with one kind of input. */
inline void fillInput (juce::AudioBuffer<float>& buffer, int kind, int seed, ByteReader& reader)
{
    juce::Random random (seed);
    const int numSamples = buffer.getNumSamples();
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        float* samples = buffer.getWritePointer (channel);
        // One kind per block: the choice is made once, outside the sample loops.
        switch (kind % 8)
        {
            case 0:
                std::fill (samples, samples + numSamples, 0.0f);
                break;
            case 1:
                for (int i = 0; i < numSamples; ++i)
                    samples[i] = random.nextBool() ? 1.0f : -1.0f;
                break;
            case 2:
                for (int i = 0; i < numSamples; ++i)
                    samples[i] = (random.nextFloat() * 2.0f - 1.0f) * 1.2e-38f;
                break;
            case 3:
                for (int i = 0; i < numSamples; ++i)
                    samples[i] = random.nextFloat() * 2.0f - 1.0f;
                break;
            case 4:
                for (int i = 0; i < numSamples; ++i)
                    samples[i] = std::sin (0.001f * (float) seed * (float) i);
                break;
            case 5:
                for (int i = 0; i < numSamples; ++i)
                    samples[i] = reader.rawFloat();
                break;
            case 6:
                std::fill (samples, samples + numSamples, channel == 0 ? 1.0f : -1.0f);
                break;
            default:
                for (int i = 0; i < numSamples; ++i)
                    samples[i] = (random.nextFloat() * 2.0f - 1.0f) * std::ldexp (1.0f, -(seed % 160));
                break;
        }
    }
}

/** Runs the stream through a block engine and a reference engine, both as new
    (never prepared, or reset since). The reference is anything with the
    reference chorus's prepare(), process() and meter levels.
*/
template <typename ReferenceEngine>
Outcome run (const std::uint8_t* data, size_t size, ChorusEngine& engine, ReferenceEngine& reference)
{
    ByteReader reader (data, size);
    ChorusEngine::Parameters parameters;

    double sampleRate = 0.0;
    int maximumBlockSize = 0;
    int numChannels = 0;
    auto prepare = [&]
    {
        sampleRate = sampleRates[reader.byte() % std::size (sampleRates)];
        maximumBlockSize = 1 + reader.word() % largestBlockSize;
        numChannels = 1 + reader.byte() % 2;
        engine.prepare ({ sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) numChannels });
        reference.prepare (sampleRate, maximumBlockSize, numChannels);
    };
    prepare();

    juce::AudioBuffer<float> blockA (2, largestBlockSize), blockB (2, largestBlockSize), input (2, largestBlockSize);
    int frames = 0;
    int blockNumber = 0;
    // Meter steps taken since the engines' outputs first differed at all.
    long meterStepsApart = 0;
    bool outputsApart = false;
    int preparations = 1;

    while (!reader.empty() && frames < frameBudget && blockNumber < blockBudget)
    {
        const int command = reader.byte() % 8;
        if (command <= 1)
        {
            const auto& range = parameterRanges[reader.byte() % std::size (parameterRanges)];
            parameters.*range.member = valueInRange (range, reader.word());
            continue;
        }
        if (command == 2)
        {
            parameters.softClip = (reader.byte() & 1) != 0;
            continue;
        }
        if (command == 3)
        {
            if (++preparations <= preparationBudget)
                prepare();
            continue;
        }

        const int length = 1 + reader.word() % maximumBlockSize;
        const int channels = numChannels == 2 && (reader.byte() & 1) != 0 ? 1 : numChannels;
        const int kind = reader.byte();
        const int seed = reader.word();

        blockA.setSize (channels, length, false, false, true);
        fillInput (blockA, kind, seed, reader);
        blockB.makeCopyOf (blockA, true);
        input.makeCopyOf (blockA, true);

        {
            const juce::ScopedNoDenormals noDenormals;
            juce::dsp::AudioBlock<float> block (blockA);
            engine.process (juce::dsp::ProcessContextReplacing<float> (block), parameters);
        }
        reference.process (blockB, parameters);

        // Bypassed, the input passes bit for bit, whatever it holds.
        const bool bypassed = parameters.onoff != 1.0f;
        for (int channel = 0; channel < channels; ++channel)
        {
            const float* blockSamples = blockA.getReadPointer (channel);
            const float* referenceSamples = blockB.getReadPointer (channel);
            const float* drySamples = input.getReadPointer (channel);
            for (int i = 0; i < length; ++i)
            {
                const float a = blockSamples[i], b = referenceSamples[i], dry = drySamples[i];
                outputsApart = outputsApart || std::memcmp (&a, &b, sizeof (float)) != 0;
                const bool agrees = bypassed ? std::memcmp (&a, &dry, sizeof (float)) == 0 &&
                                                   std::memcmp (&b, &dry, sizeof (float)) == 0
                                             : std::isfinite (a) && agreesWithReference (a, b);
                if (!agrees)
                    return { false,
                             "block " + std::to_string (blockNumber) + " (" + std::to_string (length) + " samples at " +
                                 std::to_string ((int) sampleRate) + " Hz), channel " + std::to_string (channel) +
                                 ", sample " + std::to_string (i) + ": block engine " + std::to_string (a) +
                                 ", reference " + std::to_string (b) };
            }
        }

        const float meters[][2] = { { engine.getMeterLevelLeft(), reference.meterLevelLeft },
                                    { engine.getMeterLevelRight(), reference.meterLevelRight } };
        // At most two envelope steps per sample and channel (mono takes two
        // per sample); counted from the block where the outputs first differed.
        if (outputsApart)
            meterStepsApart += 2L * channels * length;
        for (const auto& meter : meters)
            if (!metersAgree (meter[0], meter[1], meterStepsApart))
                return { false,
                         "block " + std::to_string (blockNumber) + ": meter level " + std::to_string (meter[0]) +
                             ", reference " + std::to_string (meter[1]) };

        frames += length;
        ++blockNumber;
    }

    return {};
}
} // namespace EngineStream
