/*
 * Checks that the plug-in's block chorus engine gives the same samples and meter levels as the
 * reference chorus. Each case sets the channels, rate, block size, length, preset, starting
 * settings and per-block automation. `compare` feeds a WendleAudioProcessor and a
 * Reference::Chorus the same input block by block. After automation, it hands the reference the
 * parameters read back from the processor. It records the largest sample and meter differences and
 * whether every value matched bit for bit. Further tests check the soft clip, a stereo stream
 * dropping to mono and back, and (disabled) thirty-second runs.
 */
#include "ProcessorTestHelpers.h"
#include "ReferenceChorus.h"

#include "dsp/SoftClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
/** A parameter change at the start of a block, in natural units. */
struct Change
{
    // For automation, the block index before which the change is applied; `compare` applies
    // settings before the loop and ignores their block.
    int block;
    // Parameter ID for setParameter; the main test also matches it against "sheen" with strcmp.
    const char* id;
    float value;
};

// Built by positional aggregate initialisation in the case lists, so the order of fields must not
// change.
struct FidelityCase
{
    const char* description;
    int numChannels;
    double sampleRate;
    int blockSize;
    // Multiplied by the rate and truncated to give the sample count: 0.4 s at 48000 Hz gives 19200
    // samples.
    float seconds;
    // Any non-zero preset also counts as possibly using sheen, so such cases are held only to the
    // tolerance.
    int preset;                     // 0: the defaults
    std::vector<Change> settings;   // before the first block
    std::vector<Change> automation; // during the run
    // Cases that leave this out keep soft clip on, which rules out the bit-for-bit check.
    bool softClip = true;
    // The default -1 matches no block number, so nothing is prepared again.
    int reprepareAtBlock = -1; // prepares both engines again before this block
};

// Reads every chorus parameter back from the processor, so the reference gets exactly the values
// the processor holds after setParameter rather than the raw Change values.
ChorusEngine::Parameters currentParameters (WendleAudioProcessor& processor)
{
    ChorusEngine::Parameters p;
    p.mix = parameterValue (processor, "mix");
    p.feed = parameterValue (processor, "feed");
    p.depth = parameterValue (processor, "depth");
    p.freq = parameterValue (processor, "freq");
    p.phase = parameterValue (processor, "phase");
    p.lfomix = parameterValue (processor, "lfomix");
    p.waveshape = parameterValue (processor, "waveshape");
    p.time = parameterValue (processor, "time");
    p.trim = parameterValue (processor, "trim");
    p.onoff = parameterValue (processor, "onoff");
    p.sheen = parameterValue (processor, "sheen");
    p.softClip = processor.softClipEnabled;
    return p;
}

struct Comparison
{
    // Largest absolute sample difference over all channels and blocks.
    float largestDifference = 0.0f;
    float largestMeterDifference = 0.0f;
    // Cleared by the first sample whose bytes differ or the first meter level that compares
    // unequal.
    bool identical = true;
};

/** Runs the processor (block engine) and the reference engine side by side on
    the same input and parameters and compares every output sample and the
    meter levels after every block.
*/
Comparison compare (const FidelityCase& c)
{
    WendleAudioProcessor processor;
    Reference::Chorus reference;
    prepareProcessor (processor, c.numChannels, c.sampleRate, c.blockSize);
    reference.prepare (c.sampleRate, c.blockSize, c.numChannels);

    // The preset is loaded first so that the settings override its values.
    if (c.preset != 0)
        processor.loadFactoryPreset (c.preset);
    for (const auto& change : c.settings)
        setParameter (processor, change.id, change.value);
    processor.softClipEnabled = c.softClip;

    const int numSamples = (int) (c.seconds * c.sampleRate);
    std::vector<std::vector<float>> input;
    for (int channel = 0; channel < c.numChannels; ++channel)
        input.push_back (testSignal (numSamples, c.sampleRate, 11u + (unsigned) channel));

    Comparison result;
    // One buffer per engine, because both process in place.
    juce::AudioBuffer<float> blockA (c.numChannels, c.blockSize), blockB (c.numChannels, c.blockSize);
    juce::MidiBuffer midi;
    int blockNumber = 0;

    for (int start = 0; start < numSamples; start += c.blockSize, ++blockNumber)
    {
        // Automation goes to the processor only; the reference sees it through currentParameters.
        // Several changes in one block are applied in list order.
        for (const auto& change : c.automation)
            if (change.block == blockNumber)
                setParameter (processor, change.id, change.value);

        // Re-preparation comes after that block's automation and before its audio.
        if (blockNumber == c.reprepareAtBlock)
        {
            processor.prepareToPlay (c.sampleRate, c.blockSize);
            reference.prepare (c.sampleRate, c.blockSize, c.numChannels);
        }

        // The last block may be short: 19200 samples in blocks of 512 leave 256 samples for block
        // 37.
        const int length = juce::jmin (c.blockSize, numSamples - start);
        // Setting the size with reallocation avoided reuses the storage for the short final block.
        blockA.setSize (c.numChannels, length, false, false, true);
        blockB.setSize (c.numChannels, length, false, false, true);
        for (int channel = 0; channel < c.numChannels; ++channel)
        {
            blockA.copyFrom (channel, 0, input[(size_t) channel].data() + start, length);
            blockB.copyFrom (channel, 0, input[(size_t) channel].data() + start, length);
        }

        processor.processBlock (blockA, midi);
        // The parameters are read after the processor's block, so both engines see the same
        // values.
        reference.process (blockB, currentParameters (processor));

        for (int channel = 0; channel < c.numChannels; ++channel)
            for (int i = 0; i < length; ++i)
            {
                const float a = blockA.getSample (channel, i), b = blockB.getSample (channel, i);
                result.largestDifference = std::max (result.largestDifference, std::abs (a - b));
                // Comparing bytes also separates +0 from -0, which == treats as equal. A
                // difference within the tolerance still clears the flag.
                result.identical = result.identical && std::memcmp (&a, &b, sizeof (float)) == 0;
            }

        // Meters are compared once per block, after both engines have run; the processor's levels
        // are atomics and are loaded.
        for (const auto& [a, b] : { std::pair { processor.meterLevelLeft.load(), reference.meterLevelLeft },
                                    std::pair { processor.meterLevelRight.load(), reference.meterLevelRight } })
        {
            result.largestMeterDifference = std::max (result.largestMeterDifference, std::abs (a - b));
            result.identical = result.identical && a == b;
        }
    }

    return result;
}

/** Every parameter moved while the previous moves are still gliding. */
const std::vector<Change> everyParameterMoves = {
    { 3, "depth", 7.5f },  { 3, "feed", 65.0f },  { 4, "phase", 200.0f },    { 4, "lfomix", 70.0f },
    { 5, "time", 2.0f },   { 5, "trim", -7.0f },  { 6, "mix", 80.0f },       { 6, "freq", 3.3f },
    { 7, "depth", 1.0f },  { 7, "phase", 30.0f }, { 8, "waveshape", 2.0f },  { 9, "time", 1.0f },
    { 10, "trim", 9.0f },  { 11, "sheen", 1.0f }, { 12, "waveshape", 1.0f }, { 13, "feed", 100.0f },
    { 14, "onoff", 0.0f }, { 16, "onoff", 1.0f }, { 17, "sheen", 0.0f },     { 18, "waveshape", 0.0f },
};

// 20 preset cases, 12 waveshape and rate cases and 8 automation cases, followed by single cases
// for particular edge conditions.
std::vector<FidelityCase> fidelityCases()
{
    std::vector<FidelityCase> cases;

    for (int preset = 1; preset <= 10; ++preset)
        for (int numChannels : { 1, 2 })
            cases.push_back ({ "factory preset", numChannels, 48000.0, 512, 0.4f, preset, {}, {} });

    for (float shape : { 0.0f, 1.0f, 2.0f })
        for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            cases.push_back ({ "waveshape and rate",
                               2,
                               rate,
                               512,
                               0.3f,
                               0,
                               { { 0, "waveshape", shape },
                                 { 0, "phase", 120.0f },
                                 { 0, "lfomix", 35.0f },
                                 { 0, "feed", 45.0f },
                                 { 0, "depth", 6.0f } },
                               {} });

    for (int blockSize : { 1, 37, 512, 4096 })
        for (bool softClip : { true, false })
            cases.push_back ({ "automation of every parameter",
                               2,
                               48000.0,
                               blockSize,
                               0.25f,
                               0,
                               {},
                               [&]
                               {
                                   // The same moments in time whatever the block size.
                                   std::vector<Change> scaled;
                                   // Block indices are written for blocks of 512 and rescaled with
                                   // integer division. With blocks of 37, block 3 becomes 1536 /
                                   // 37 = 41, starting at sample 1517. With blocks of 4096, blocks
                                   // 3 to 7 all land in block 0 and 16 to 18 in block 2.
                                   for (auto change : everyParameterMoves)
                                       scaled.push_back ({ change.block * 512 / blockSize, change.id, change.value });
                                   return scaled;
                               }(),
                               softClip });

    // Blocks of 37 at 96 kHz; both engines are re-prepared at block 40 (sample 1480), five blocks
    // after the last move.
    cases.push_back ({ "re-preparation mid-ramp",
                       2,
                       96000.0,
                       37,
                       0.3f,
                       0,
                       {},
                       { { 20, "depth", 9.0f }, { 30, "phase", 300.0f }, { 35, "time", 2.0f } },
                       false,
                       40 });
    // No automation and soft clip off, so this case is also held to the bit-for-bit check.
    cases.push_back ({ "deep short delay reads what it writes",
                       2,
                       44100.0,
                       4096,
                       0.5f,
                       0,
                       { { 0, "depth", 10.0f },
                         { 0, "time", 0.0f },
                         { 0, "feed", 90.0f },
                         { 0, "lfomix", 100.0f },
                         { 0, "freq", 5.0f } },
                       {},
                       false });
    // The centre delay glides down until, within a block, the reads reach the
    // cells being written: passes turn from side by side to one sample at a time.
    cases.push_back ({ "centre delay gliding into short delays mid-block",
                       2,
                       48000.0,
                       4096,
                       2.6f,
                       0,
                       { { 0, "time", 2.0f }, { 0, "depth", 10.0f }, { 0, "feed", 30.0f } },
                       { { 14, "time", 0.0f } },
                       false });
    // The two voices of a channel part and, without feedback, meet again.
    for (float feed : { 0.0f, 50.0f })
        cases.push_back ({ "phase spread back to zero",
                           2,
                           48000.0,
                           512,
                           0.6f,
                           0,
                           { { 0, "phase", 90.0f }, { 0, "feed", feed } },
                           { { 10, "phase", 0.0f }, { 40, "phase", 45.0f } },
                           false });
    // Second voices that have left their cells to the first voices for longer
    // than the buffers hold (five seconds) part from them, with feedback, and
    // the delays deepen until reads reach the cells being written and the
    // oldest cells just ahead of them.
    for (int blockSize : { 64, 4096 })
        cases.push_back (
            { "second voices parting after the buffers' length alike",
              2,
              48000.0,
              blockSize,
              7.5f,
              0,
              { { 0, "feed", 40.0f }, { 0, "freq", 3.0f } },
              { { 13 * 48000 / 2 / blockSize, "phase", 90.0f }, { 13 * 48000 / 2 / blockSize, "depth", 10.0f } },
              false });
    // 0.2 s at 192 kHz is 38400 samples: 1037 blocks of 37 and a final block of 31. Sheen is on,
    // so only the tolerance applies.
    cases.push_back ({ "mono, random, sheen, feedback",
                       1,
                       192000.0,
                       37,
                       0.2f,
                       0,
                       { { 0, "waveshape", 2.0f }, { 0, "sheen", 1.0f }, { 0, "feed", 50.0f }, { 0, "phase", 90.0f } },
                       {} });

    return cases;
}
} // namespace

TEST (EngineFidelity, BlockEngineMatchesTheReferenceEngine)
{
    for (const auto& c : fidelityCases())
    {
        const auto result = compare (c);
        // Declared after compare, so it labels the expectations below with the case that produced
        // them.
        SCOPED_TRACE (testing::Message() << c.description << ", preset " << c.preset << ", " << c.numChannels
                                         << " channel(s), " << c.sampleRate << " Hz, blocks of " << c.blockSize
                                         << ", soft clip " << c.softClip);

        // An absolute tolerance on every sample, whatever the case.
        EXPECT_LE (result.largestDifference, 1.0e-5f);
        EXPECT_LE (result.largestMeterDifference, 1.0e-5f);

        // Only the soft clip's exponential and the sheen's power may differ
        // from the C library's in the last place; everything else is bit for bit.
        auto turnsSheenOn = [] (const std::vector<Change>& changes)
        {
            return std::any_of (
                changes.begin(), changes.end(), [] (const Change& s) { return std::strcmp (s.id, "sheen") == 0; });
        };
        // Any change to sheen counts, even one setting it to 0.
        const bool sheenUsed = c.preset != 0 || turnsSheenOn (c.settings) || turnsSheenOn (c.automation);
        // Exact equality is demanded only with soft clip off and sheen untouched.
        if (!c.softClip && !sheenUsed)
        {
            EXPECT_TRUE (result.identical);
        }
    }
}

TEST (EngineFidelity, SoftClipMatchesTheLibraryExponentialToTheLastPlace)
{
    // Every 4999th float from -120 to 120 and all the special values.
    int differing = 0, compared = 0;
    // Together with the 4998 skips below, each pass moves 4999 floats up; the inner loop also
    // stops at 120.
    for (float y = -120.0f; y < 120.0f; y = std::nextafter (y, 200.0f))
    {
        for (int skip = 0; skip < 4998 && y < 120.0f; ++skip)
            y = std::nextafter (y, 200.0f);

        const float fast = softClip (y), library = Reference::softClip (y);
        ++compared;
        if (fast != library)
        {
            ++differing;
            // One step of e^y in single precision moves the curve by at most about 1.5e-7.
            ASSERT_LE (std::abs (fast - library), 2.0e-7f + std::abs (library) * 2.5e-7f) << y;
        }
    }
    // Fewer than one value in a hundred may differ at all.
    EXPECT_LT (differing, compared / 100) << differing << " of " << compared;
    std::printf ("soft clip: %d of %d values differ from the library's in the last place\n", differing, compared);

    // Apart from the infinities, these two values lie either side of where e^y overflows a float,
    // about 88.72.
    for (float y : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 88.7f, 89.0f })
        EXPECT_EQ (softClip (y), Reference::softClip (y)) << y;
    // NaN must come back as NaN.
    EXPECT_TRUE (std::isnan (softClip (std::numeric_limits<float>::quiet_NaN())));
}

TEST (EngineFidelity, StereoStreamTurningMonoMidGlideAndBackMatchesTheReference)
{
    // In mono, channel 1's voices stand still; when stereo resumes they go on
    // from where they stood while channel 0 moved on, until both settle again.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    ChorusEngine engine;
    Reference::Chorus reference;
    // The bare engine is driven directly, without the processor, with two channels prepared
    // throughout.
    engine.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    reference.prepare (sampleRate, blockSize, 2);

    const auto left = testSignal (200 * blockSize, sampleRate, 3u);
    const auto right = testSignal (200 * blockSize, sampleRate, 4u);

    // Soft clip off, so every sample and meter can be required to match exactly.
    ChorusEngine::Parameters parameters;
    parameters.softClip = false;
    for (int block = 0; block < 200; ++block)
    {
        if (block == 20)
        {
            parameters.depth = 8.0f;
            parameters.phase = 150.0f;
            parameters.feed = 40.0f;
            parameters.lfomix = 60.0f;
        }
        if (block == 30)
            parameters.time = 1.0f;
        if (block == 45)
            parameters.depth = 2.0f;

        // Blocks 25 to 49 are mono, so the changes at blocks 30 and 45 happen while channel 1 is
        // silent.
        const int numChannels = block >= 25 && block < 50 ? 1 : 2;
        // New buffers each block, sized to that block's channel count.
        juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const float* source = (channel == 0 ? left : right).data() + block * blockSize;
            a.copyFrom (channel, 0, source, blockSize);
            b.copyFrom (channel, 0, source, blockSize);
        }

        juce::dsp::AudioBlock<float> audio (a);
        engine.process (juce::dsp::ProcessContextReplacing<float> (audio), parameters);
        reference.process (b, parameters);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i))
                    << "block " << block << ", channel " << channel << ", sample " << i;
        ASSERT_EQ (engine.getMeterLevelLeft(), reference.meterLevelLeft) << "block " << block;
        // The right meter is compared in the mono blocks too.
        ASSERT_EQ (engine.getMeterLevelRight(), reference.meterLevelRight) << "block " << block;
    }
}

// Long signals, for the record rather than for every run:
// WendleTests --gtest_also_run_disabled_tests --gtest_filter='EngineFidelity.DISABLED_*'
TEST (EngineFidelity, DISABLED_LongSignalsStayWithinTheTolerance)
{
    // Ten preset cases, then three cases in which every setting moves.
    std::vector<FidelityCase> cases;
    for (int preset = 1; preset <= 10; ++preset)
        cases.push_back ({ "factory preset, 30 s", 2, 48000.0, 512, 30.0f, preset, {}, {} });
    for (float shape : { 0.0f, 1.0f, 2.0f })
        cases.push_back ({ "every setting moving, 30 s",
                           2,
                           44100.0,
                           37,
                           30.0f,
                           0,
                           { { 0, "waveshape", shape } },
                           []
                           {
                               std::vector<Change> changes;
                               // Every 997 blocks, up to 30 * 44100 / 37 = 35756, makes 36 groups.
                               // Each move's offset (its block times 30, at most 510) keeps a
                               // group inside its 997 blocks. Waveshape stays fixed for the case,
                               // and values cycle through 0, half and full: depth 7.5 becomes 0,
                               // 3.75, 7.5.
                               for (int block = 0; block < 30 * 44100 / 37; block += 997)
                                   for (auto change : everyParameterMoves)
                                       if (std::strcmp (change.id, "waveshape") != 0)
                                           changes.push_back ({ block + change.block * 30,
                                                                change.id,
                                                                change.value * (float) ((block / 997) % 3) / 2.0f });
                               return changes;
                           }() });

    float worst = 0.0f;
    for (const auto& c : cases)
    {
        const auto result = compare (c);
        std::printf ("%s, preset %d: largest difference %g, meters %g%s\n",
                     c.description,
                     c.preset,
                     (double) result.largestDifference,
                     (double) result.largestMeterDifference,
                     result.identical ? " (bit for bit)" : "");
        worst = std::max (worst, result.largestDifference);
        // Only the tolerance is checked; the bit-for-bit result is just printed.
        EXPECT_LE (result.largestDifference, 1.0e-5f);
    }
    std::printf ("worst difference over long signals: %g\n", (double) worst);
}
