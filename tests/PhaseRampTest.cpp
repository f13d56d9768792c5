/*
 * Checks that PhaseRamp::advance gives, bit for bit, the same phases as adding the increment one
 * sample at a time with a wrap at 4π. It does so for hand-picked edge cases and for random starts
 * and rates. firstDifferingPass runs both ways side by side over many passes, each carrying its
 * own last phase forward. It also requires that a run reported as evenly spaced equals its start
 * plus whole steps exactly.
 */
#include "dsp/PhaseRamp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr double phaseWrap = 4.0 * 3.141592653589793;

/** The phases one addition at a time, as the oscillators have always advanced. */
double addOneByOne (double phase, double increment, int count, double* phases)
{
    for (int i = 0; i < count; ++i)
    {
        phase += increment;
        // Wraps only when strictly above 4π, by one subtraction. For example, 12.60 becomes about
        // 0.034, while exactly 4π stays as it is.
        phase -= phase > phaseWrap ? phaseWrap : 0.0;
        phases[i] = phase;
    }
    return phase;
}

bool sameBits (double a, double b)
{
    // Compares bit patterns, so -0.0 and 0.0 differ here where == would call them equal.
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

/** Runs both over many passes from a start and reports the first pass that differs, or -1. */
int firstDifferingPass (double start, double increment, int passLength, int numPasses)
{
    std::vector<double> ramp ((size_t) passLength), reference ((size_t) passLength);
    double a = start, b = start;
    for (int pass = 0; pass < numPasses; ++pass)
    {
        const double before = a;
        // Each method continues from its own result, so a drift in either one shows up at the pass
        // where it starts.
        const auto run = PhaseRamp::advance (a, increment, phaseWrap, passLength, ramp.data());
        a = run.last;
        b = addOneByOne (b, increment, passLength, reference.data());
        if (!sameBits (a, b))
            return pass;
        for (int i = 0; i < passLength; ++i)
        {
            if (!sameBits (ramp[(size_t) i], reference[(size_t) i]))
                return pass;
            // An evenly spaced run is exactly its start plus whole steps.
            if (run.evenlySpaced && !sameBits (ramp[(size_t) i], before + (double) (i + 1) * run.step))
                return pass;
        }
    }
    return -1;
}
} // namespace

TEST (PhaseRamp, MatchesAddingOneIncrementAtATimeBitForBit)
{
    const double spacingAt2 = std::ldexp (1.0, -51); // the doubles' spacing in [2, 4)
    struct Case
    {
        const char* description;
        double start, increment;
        int passLength, numPasses;
    };
    // Rates appear as 2π·f/fs·2, the per-sample step of a phase that wraps at 4π; the same holds
    // for the random trials below.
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
        EXPECT_EQ (firstDifferingPass (c.start, c.increment, c.passLength, c.numPasses), -1) << c.description;
}

TEST (PhaseRamp, MatchesAddingOneIncrementAtATimeForRandomStartsAndRates)
{
    // A fixed seed makes the 2000 trials repeat exactly from run to run.
    std::mt19937_64 random (11);
    std::uniform_real_distribution<double> start (0.0, phaseWrap), hertz (0.0, 60.0);
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    for (int trial = 0; trial < 2000; ++trial)
    {
        // The sample rate cycles through the five listed rates by trial index.
        const double increment = hertz (random) / rates[trial % 5] * 4.0 * 3.141592653589793;
        const double from = start (random);
        ASSERT_EQ (firstDifferingPass (from, increment, 64, 50), -1) << from << " + " << increment;
    }
}
