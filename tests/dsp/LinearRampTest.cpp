/*
 * Drives LinearRamp and the framework's linear SmoothedValue through identical random events and
 * requires every value and state to match bit for bit. The events are resets, jumps, new targets
 * and runs of values.
 */
#include "dsp/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// Compares bit patterns, so -0 against +0 counts as a difference.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

TEST (LinearRamp, GlidesStepForStepAsTheFrameworksLinearSmoothedValue)
{
    // Random sessions of glide lengths, targets and runs of values, taken in
    // runs by fill and one by one, against the framework's smoother.
    std::mt19937 random (17);
    const double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    // A length of 0 seconds gives a ramp with no glide at all.
    const double seconds[] = { 0.0, 0.05, 0.1, 1.0, 1.0e-4 };
    const float targets[] = { 0.0f, 1.0f, 0.5f, 20.0f, 5.0f, 10.0f, 0.9f, -3.0f, 1.0e-30f, 237.6f, 0.000123f };
    const int runLengths[] = { 1, 37, 64, 128, 512, 1024, 4096 };

    for (int session = 0; session < 300; ++session)
    {
        LinearRamp ramp;
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> reference;
        std::vector<float> values;

        for (int event = 0; event < 40; ++event)
        {
            // Of the eight outcomes, 0 resets, 1 jumps, 2 and 3 set a target, and 4 to 7 read a
            // run. Half of all events therefore produce values.
            switch (random() % 8)
            {
                case 0:
                {
                    const double rate = sampleRates[random() % 4], length = seconds[random() % 5];
                    ramp.reset (rate, length);
                    reference.reset (rate, length);
                    break;
                }
                case 1:
                {
                    const float value = targets[random() % 11];
                    ramp.setCurrentAndTargetValue (value);
                    reference.setCurrentAndTargetValue (value);
                    break;
                }
                case 2:
                case 3:
                {
                    // Scaling by 0.37 half the time gives targets that are not in the list.
                    const float value = targets[random() % 11] * (random() % 2 == 0 ? 1.0f : 0.37f);
                    ramp.setTargetValue (value);
                    reference.setTargetValue (value);
                    break;
                }
                default:
                {
                    const int count = runLengths[random() % 7];
                    values.assign ((size_t) count, 0.0f);
                    // About a quarter of the runs are read with getNextValue and the rest with
                    // fill, so both paths must advance the ramp identically.
                    if (random() % 4 == 0)
                        for (auto& value : values)
                            value = ramp.getNextValue();
                    else
                        ramp.fill (values.data(), count);

                    for (int i = 0; i < count; ++i)
                    {
                        const float expected = reference.getNextValue();
                        ASSERT_TRUE (sameBits (values[(size_t) i], expected))
                            << "session " << session << ", event " << event << ", value " << i << ": "
                            << values[(size_t) i] << " instead of " << expected;
                    }
                }
            }

            // This check runs after every event, including ones that read no values, so a reset or
            // target change that diverges is caught right away.
            ASSERT_TRUE (sameBits (ramp.getCurrentValue(), reference.getCurrentValue())) << session << ", " << event;
            ASSERT_TRUE (sameBits (ramp.getTargetValue(), reference.getTargetValue())) << session << ", " << event;
            ASSERT_EQ (ramp.isSmoothing(), reference.isSmoothing()) << session << ", " << event;
        }
    }
}
