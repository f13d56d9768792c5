/*
 * Checks that PhaseRamp::advance produces exactly the values of adding one increment at a time and
 * wrapping. This is tested for double phases that wrap at 4π and for float glides that never wrap,
 * over fixed edge cases and random trials. It also checks that a run reported as evenly spaced
 * equals its start plus whole steps.
 */
#include "dsp/PhaseRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Every phase case below wraps at this value.
constexpr double phaseWrap = 4.0 * 3.141592653589793;

/** The values one addition at a time, as the oscillators and glides have always advanced. */
template <typename Value> Value addOneByOne (Value value, Value increment, Value wrap, int count, Value* values)
{
    for (int i = 0; i < count; ++i)
    {
        value += increment;
        // The wrap is subtracted at most once per step, and only when the value strictly exceeds
        // it, so a value exactly equal to wrap is kept.
        value -= value > wrap ? wrap : Value (0);
        values[i] = value;
    }
    // Returns the last value so that the next pass continues from it.
    return value;
}

template <typename Value> bool sameBits (Value a, Value b)
{
    return std::memcmp (&a, &b, sizeof (Value)) == 0;
}

/** Runs both over many passes from a start and reports the first pass that differs, or -1. */
template <typename Value>
int firstDifferingPass (Value start, Value increment, Value wrap, int passLength, int numPasses)
{
    // Both sides start from the same value and each carries its own state from pass to pass, so a
    // drift that builds up over passes is caught.
    std::vector<Value> ramp ((size_t) passLength), reference ((size_t) passLength);
    Value a = start, b = start;
    for (int pass = 0; pass < numPasses; ++pass)
    {
        // The pass's start is kept because the evenly spaced check measures from it. For example,
        // sample 0 must equal before + step.
        const Value before = a;
        const auto run = PhaseRamp::advance (a, increment, wrap, passLength, ramp.data());
        a = run.last;
        b = addOneByOne (b, increment, wrap, passLength, reference.data());
        // The end state is compared before the samples, since it seeds the next pass.
        if (!sameBits (a, b))
            return pass;
        for (int i = 0; i < passLength; ++i)
        {
            if (!sameBits (ramp[(size_t) i], reference[(size_t) i]))
                return pass;
            // An evenly spaced run is exactly its start plus whole steps.
            if (run.evenlySpaced && !sameBits (ramp[(size_t) i], before + (Value) (i + 1) * run.step))
                return pass;
        }
    }
    return -1;
}
} // namespace

TEST (PhaseRamp, MatchesAddingOneIncrementAtATimeBitForBit)
{
    // 2^-51 is one unit in the last place for doubles from 2 to 4, so the increments below can be
    // set to fractions of that spacing and test rounding.
    const double spacingAt2 = std::ldexp (1.0, -51); // the doubles' spacing in [2, 4)
    struct Case
    {
        const char* description;
        double start, increment;
        int passLength, numPasses;
    };
    // Each phase increment is frequency / rate times a constant. "Just below a binade's end"
    // crosses 2, where the spacing doubles. "Just below the wrap" crosses phaseWrap within its
    // first pass.
    const Case cases[] = {
        { "0.5 Hz at 44.1 kHz from a reset", 0.0, 0.5 / 44100.0 * 2.0 * 6.283185307179586, 64, 20000 },
        { "10 Hz at 48 kHz", 0.0, 10.0 / 48000.0 * 2.0 * 6.283185307179586, 64, 20000 },
        { "52 Hz at 22.05 kHz, passes of 37", 0.1, 52.0 / 22050.0 * 2.0 * 6.283185307179586, 37, 20000 },
        { "0.05 Hz at 192 kHz, single samples", 1.0e-3, 0.05 / 192000.0 * 4.0 * 3.141592653589793, 1, 50000 },
        { "just below a binade's end", 2.0 - 1.0e-12, 3.0e-13, 64, 100 },
        { "just below the wrap", phaseWrap - 1.0e-9, 1.0e-10, 64, 100 },
        { "an increment halfway between two spacings", 2.0, 1.5 * spacingAt2, 64, 100 },
        { "an increment below half a spacing", 3.0, 0.25 * spacingAt2, 64, 100 },
        { "no increment", 5.0, 0.0, 64, 10 },
        { "an increment longer than a binade", 1.0e-3, 3.0, 64, 100 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (firstDifferingPass (c.start, c.increment, phaseWrap, c.passLength, c.numPasses), -1)
            << c.description;
}

TEST (PhaseRamp, GlidesOfFloatsUpAndDownMatchAddingOneStepAtATime)
{
    // Linear glides of parameters: single precision, rising or falling, never wrapping.
    constexpr float noWrap = std::numeric_limits<float>::infinity();
    // 2^-21 is one unit in the last place for floats from 4 to 8.
    const float spacingAt4 = std::ldexp (1.0f, -21); // the floats' spacing in [4, 8)
    struct Case
    {
        const char* description;
        float start, increment;
        int passLength, numPasses;
    };
    const Case cases[] = {
        { "centre delay 5 to 20 ms over a second at 48 kHz", 5.0f, 15.0f / 48000.0f, 128, 375 },
        { "centre delay 20 down to 5 ms", 20.0f, -15.0f / 48000.0f, 128, 375 },
        { "feedback 0 to 0.9 over 0.1 s", 0.0f, 0.9f / 4800.0f, 64, 75 },
        { "gain falling through many binades", 1.0f, -1.0f / 4410.0f, 37, 120 },
        { "falling onto a binade's start, a step off the spacing",
          4.0f + 64.0f * spacingAt4,
          -1.4f * spacingAt4,
          64,
          3 },
        { "rising onto a binade's end", 8.0f - 64.0f * 2.0f * spacingAt4, 2.0f * spacingAt4, 64, 3 },
        { "a step halfway between two spacings, falling", 6.0f, -1.5f * spacingAt4, 64, 10 },
        { "a step below half a spacing", 5.0f, 0.25f * spacingAt4, 64, 10 },
        { "from the smallest normal float", std::numeric_limits<float>::min(), 1.0e-30f, 64, 10 },
        { "among the subnormal floats", 1.0e-40f, 1.0e-44f, 64, 10 },
        { "from below zero", -2.0f, 0.001f, 64, 40 },
        { "no step", 3.0f, 0.0f, 64, 3 },
    };

    // With an infinite wrap, value > wrap is never true, so these glides never wrap.
    for (const auto& c : cases)
        EXPECT_EQ (firstDifferingPass (c.start, c.increment, noWrap, c.passLength, c.numPasses), -1) << c.description;

    // 2000 random glides, each four passes of 128, start between 0 and 40 and step by at most 0.01
    // either way.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> value (0.0f, 40.0f), step (-0.01f, 0.01f);
    for (int trial = 0; trial < 2000; ++trial)
        ASSERT_EQ (firstDifferingPass (value (random), step (random), noWrap, 128, 4), -1) << trial;
}

TEST (PhaseRamp, MatchesAddingOneIncrementAtATimeForRandomStartsAndRates)
{
    std::mt19937_64 random (11);
    std::uniform_real_distribution<double> start (0.0, phaseWrap), hertz (0.0, 60.0);
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    for (int trial = 0; trial < 2000; ++trial)
    {
        // The largest increment here is 60 / 22050 × 4π, about 0.034, so each pass stays well
        // within one wrap.
        const double increment = hertz (random) / rates[trial % 5] * 4.0 * 3.141592653589793;
        const double from = start (random);
        ASSERT_EQ (firstDifferingPass (from, increment, phaseWrap, 64, 50), -1) << from << " + " << increment;
    }
}
