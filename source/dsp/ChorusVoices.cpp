/*
 * Runs the chorus's voice lanes, two per channel, each with its own delay line that is read at
 * positions swept by two oscillators and by smoothed centre delay, depth, LFO mix and phase
 * settings, and written with input plus feedback. A block is cut into passes: each pass fills
 * per-sample values from the smoothers, computes or shares oscillator shape values, and reads
 * every lane either in bulk (side by side) or one sample at a time. A bulk lane's writes wait
 * until the pass is completed, by the next pass, the next block or finishBlock. Channel 1 follows
 * channel 0 while their smoothers have settled alike, and a channel's second voice may share the
 * first voice's output or leave its cells to the first voice. prepare must run before process.
 */
#include "dsp/ChorusVoices.h"

#include "dsp/DelayInterpolation.h"
#include "dsp/OscillatorShapes.h"
#include "dsp/PreciseMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using DelayInterpolation::delayTolerance;
using DelayInterpolation::interpolation;
using DelayInterpolation::interpolationsSideBySide;
using OscillatorShapes::libraryShape;
using OscillatorShapes::modulation;
using OscillatorShapes::shapeValues;

namespace
{
// The delay lines cover 5 s: at 48 kHz, length = 240000 + 1 = 240001 cells.
constexpr double maximumDelayMs = 5000.0;
// The centre delay glides over 1 s, feedback, depth, LFO mix and phase offsets over 0.1 s; rewind
// applies these ramp lengths.
constexpr double baseDelayRampSeconds = 1.0;
constexpr double parameterRampSeconds = 0.1;

/** Shape values of an oscillator that a pass leaves out of the mix. */
constexpr double silentShape[ChorusVoices::passLength] {};

/** Share of the phase spread each lane's voice takes: voices 1, 2, 2, 3. */
constexpr double lanePhaseFactors[ChorusVoices::numLanes] = { 0.0, 0.33, 0.33, 0.66 };

/** Longer than any delay a read reaches back: 20 ms centre plus 5 ms swing. */
constexpr double identityWindowMs = 30.0;

} // namespace

void ChorusVoices::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    length = (int) (maximumDelayMs * sampleRate / 1000.0) + 1;
    // At 48 kHz the window is 1440 + 8 = 1448 cells; updateLaneIdentity needs this many equal
    // cells in a row before it calls two voices' buffers identical again.
    identityWindow = (int) (identityWindowMs * sampleRate / 1000.0) + 8;

    for (auto& line : delayLines)
        line.setLength (length);

    rewind();
}

void ChorusVoices::reset() noexcept
{
    for (auto& phaseOffset : phaseOffsets)
        phaseOffset.setCurrentAndTargetValue (0.0f);
    for (auto& channel : channelSmoothers)
        for (auto* smoother : { &channel.feedback, &channel.centreDelay, &channel.depth, &channel.lfoMix })
            smoother->setCurrentAndTargetValue (0.0f);

    // What the last passes kept for the next, as a new instance has it.
    passValuesChannels = 0;
    // Marking every value array as not constant keeps the held-values test from passing on what
    // the last passes left.
    for (auto* values : { feedbackValues, centreValues, depthValues, lfoMixValues, phaseProportions })
        for (int l = 0; l < numLanes; ++l)
            values[l].constant = false;
    planRepeats = false;
    // A pass count is at least 1, so plannedCount 0 cannot match it and the first pass after a
    // reset plans its shapes and reads afresh.
    plannedCount = 0;
    plannedPhaseSource = -1;
    openPassChannels = 0;
    openBlockLength = 0;
    secondVoiceShared.fill (false);
    for (auto* starts : { mainNextStarts, fastNextStarts })
        std::fill (starts, starts + numLanes, NextPassStart {});

    rewind();
}

void ChorusVoices::rewind() noexcept
{
    // While channel 1 follows, its own smoothers are not stepped; copying channel 0's in first
    // lets each channel be reset on its own, and joining again at the end restores the link when
    // the settled values agree.
    separateRightFromLeft();
    passValuesHeld = false;

    for (auto& line : delayLines)
        line.clear();
    // A JUCE SmoothedValue reset sets the ramp length for the sample rate and jumps the current
    // value to the target, so after this every smoother is settled.
    for (auto& phaseOffset : phaseOffsets)
        phaseOffset.reset (sampleRate, parameterRampSeconds);

    for (auto& channel : channelSmoothers)
    {
        channel.centreDelay.reset (sampleRate, baseDelayRampSeconds);
        for (auto* smoother : { &channel.feedback, &channel.depth, &channel.lfoMix })
            smoother->reset (sampleRate, parameterRampSeconds);
    }
    joinRightToLeftWhereEqual();

    writeIndex.fill (0);
    openPassCount = 0;
    for (auto& backlog : backlogs)
        backlog.clear();
    secondVoiceLeftCells.fill (false);
    // Cleared delay lines hold equal samples everywhere, so each channel's voices start identical
    // with a full run behind them.
    lanesIdentical.fill (true);
    identicalRun.fill (identityWindow);

    oscillators.reset (sampleRate);
}

void ChorusVoices::separateRightFromLeft() noexcept
{
    if (!rightFollowsLeft)
        return;

    // Channel 1 takes channel 0's smoother state, which stood for it while it followed; held pass
    // values are dropped because lane 2 no longer copies lane 0.
    channelSmoothers[1] = channelSmoothers[0];
    phaseOffsets[2] = phaseOffsets[1];
    rightFollowsLeft = false;
    passValuesHeld = false;
}

void ChorusVoices::joinRightToLeftWhereEqual() noexcept
{
    // Settled smoothers with the same value are the same from here on, whatever their past.
    auto settledAlike = [] (const Smoother& a, const Smoother& b)
    {
        const float values[] = { a.getCurrentValue(), a.getTargetValue(), b.getCurrentValue(), b.getTargetValue() };
        // Compares a's current and target with b's bitwise, so 0.0f and -0.0f count as different
        // although == would call them equal.
        return !a.isSmoothing() && !b.isSmoothing() && std::memcmp (&values[0], &values[2], 2 * sizeof (float)) == 0;
    };

    const auto& left = channelSmoothers[0];
    const auto& right = channelSmoothers[1];
    if (settledAlike (left.feedback, right.feedback) && settledAlike (left.centreDelay, right.centreDelay) &&
        settledAlike (left.depth, right.depth) && settledAlike (left.lfoMix, right.lfoMix) &&
        settledAlike (phaseOffsets[1], phaseOffsets[2]))
    {
        // From here channel 1 is not retargeted or stepped: lane 2 copies lane 0's values and its
        // phase offset copies lane 1's.
        channelSmoothers[1] = channelSmoothers[0];
        phaseOffsets[2] = phaseOffsets[1];
        rightFollowsLeft = true;
        passValuesHeld = false;
    }
}

// Returns true when the values of the last pass are reused untouched, false when they were filled
// afresh; processPass uses the result to decide whether the last pass's plan may repeat.
bool ChorusVoices::fillPassValues (int numChannels, int count) noexcept
{
    // Settled smoothers whose targets stand still give the values held already.
    if (passValuesHeld && passValuesChannels == numChannels)
        return true;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // Both voices of a channel take the channel's settings, so the second lane copies the
        // first lane's arrays; only the phase proportions differ per lane.
        const int first = 2 * channel, second = first + 1;
        if (channel == 1 && rightFollowsLeft)
        {
            feedbackValues[first].copy (feedbackValues[0]);
            centreValues[first].copy (centreValues[0]);
            depthValues[first].copy (depthValues[0]);
            lfoMixValues[first].copy (lfoMixValues[0]);
        }
        else
        {
            auto& smoothers = channelSmoothers[(size_t) channel];
            feedbackValues[first].fill (smoothers.feedback, count);
            centreValues[first].fill (smoothers.centreDelay, count);
            depthValues[first].fill (smoothers.depth, count);
            lfoMixValues[first].fill (smoothers.lfoMix, count);
        }

        feedbackValues[second].copy (feedbackValues[first]);
        centreValues[second].copy (centreValues[first]);
        depthValues[second].copy (depthValues[first]);
        lfoMixValues[second].copy (lfoMixValues[first]);
    }

    for (int l = 0; l < 2 * numChannels; ++l)
    {
        if (l == 2 && rightFollowsLeft)
            phaseProportions[2].copy (phaseProportions[1]);
        else
            phaseProportions[l].fillDivided (phaseOffsets[(size_t) l], count, 360.0f);
    }

    passValuesChannels = numChannels;
    passValuesHeld = true;
    // Values are held for later passes only when every active lane's arrays came out constant; one
    // gliding smoother makes every pass refill.
    for (int l = 0; l < 2 * numChannels; ++l)
        passValuesHeld = passValuesHeld && feedbackValues[l].constant && centreValues[l].constant &&
                         depthValues[l].constant && lfoMixValues[l].constant && phaseProportions[l].constant;
    return false;
}

void ChorusVoices::process (const float* const* input,
                            float* const* laneOutputs,
                            int numChannels,
                            int numSamples,
                            const Settings& settings) noexcept
{
    // Every block is to be finished by its caller; one that was not is
    // completed here, from the buffers its caller was to keep until then.
    jassert (openPassCount == 0);
    // Any pass left open by the last block is completed first, so its side-by-side writes land
    // before this block reads.
    finishBlock();

    // Each second voice starts the block sharing the first voice's output: its own buffer is not
    // written until separateSecondVoice copies the earlier samples in, so the flag tells which
    // buffer holds the second voice.
    secondVoiceShared.fill (true);
    if (numSamples <= 0)
        return;

    numChannels = juce::jlimit (1, maximumChannels, numChannels);

    // In mono, channel 1 stands still from here on.
    if (numChannels == 1)
        separateRightFromLeft();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        if (channel == 1 && rightFollowsLeft)
            continue;

        auto& smoothers = channelSmoothers[(size_t) channel];
        // Percent becomes a gain: 50 % gives 0.5.
        retarget (smoothers.feedback, settings.feedbackPercent / 100.0f);
        retarget (smoothers.centreDelay, settings.baseDelayMs);
        retarget (smoothers.depth, settings.depthMs);
        retarget (smoothers.lfoMix, settings.lfoMix);
    }

    // Lane factors 0, 0.33, 0.33 and 0.66 of a 90 degree spread give targets of 0, 29.7, 29.7 and
    // 59.4 degrees; lane 2 is skipped while it copies lane 1.
    for (int laneIndex = 0; laneIndex < 2 * numChannels; ++laneIndex)
        if (laneIndex != 2 || !rightFollowsLeft)
            retarget (phaseOffsets[(size_t) laneIndex],
                      (float) ((double) settings.phaseDegrees * lanePhaseFactors[laneIndex]));

    oscillators.setRate (settings.lfoRate, settings.waveshape);

    // Each pass completes the one before it, so the bulk writes of a pass always land before the
    // next pass reads; the last pass is clipped to the block's end.
    for (int start = 0; start < numSamples;)
    {
        completeOpenPass();
        const int count = juce::jmin (nextPassLength (numChannels), numSamples - start);
        processPass (input, laneOutputs, numChannels, start, count, settings.waveshape);
        start += count;
    }
    // The last pass stays open; openBlockLength sizes finishBlock's prefetch.
    openBlockLength = numSamples;
}

void ChorusVoices::finishBlock() noexcept
{
    if (openPassCount == 0)
        return;

    const int numChannels = openPassChannels;
    completeOpenPass();

    // The next block's cells, up to a pass of them; the processor follows longer runs by itself.
    const int cellsAhead = juce::jmin (openBlockLength, passLength);
    // Every first voice prefetches its cells; a second voice does so only when it writes its own
    // cells rather than leaving them to the first voice.
    for (int laneIndex = 0; laneIndex < 2 * numChannels; ++laneIndex)
        if ((laneIndex & 1) == 0 || !secondVoiceLeftCells[(size_t) (laneIndex / 2)])
            delayLines[(size_t) laneIndex].prefetchForWriting (firstCellOfPass (laneIndex / 2), cellsAhead);
}

void ChorusVoices::completeOpenPass() noexcept
{
    const int count = openPassCount;
    if (count == 0)
        return;

    const int numChannels = openPassChannels;
    openPassCount = 0;

    // Every read of the pass is done, so the side-by-side lanes' cells can
    // take input plus feedback; the others wrote theirs sample by sample. A
    // second voice that fed back the first voice's output would write the
    // first voice's cells: it leaves them to the first voice.
    for (int l = 0; l < 2 * numChannels; ++l)
    {
        const int channel = l / 2;
        const int firstCell = firstCellOfPass (channel);
        if ((l & 1) != 0)
        {
            auto& leftCells = secondVoiceLeftCells[(size_t) channel];
            // extend is attempted only when both voices ran side by side and fed back the same
            // output buffer, since only then would the second voice write exactly the first
            // voice's cells.
            leftCells = sideBySide[l] && sideBySide[l - 1] && fedBackOutputs[l] == fedBackOutputs[l - 1] &&
                        backlogs[(size_t) channel].extend (firstCell, count, length);
            if (leftCells)
                continue;

            // A second voice that writes for itself is first brought within reach of the cells it
            // is about to write.
            bringSecondVoiceWithinReach (channel, count);
        }

        if (sideBySide[l])
            delayLines[(size_t) l].writePass (
                firstCell, count, passInputs[l], feedbackValues[l].values, fedBackOutputs[l]);
    }

    // Identity is checked on the cells just written; writeIndex still points before them here, so
    // this must come before the index moves on.
    for (int channel = 0; channel < numChannels; ++channel)
        updateLaneIdentity (channel, count);

    if (numChannels == 2 && !rightFollowsLeft)
        joinRightToLeftWhereEqual();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto& index = writeIndex[(size_t) channel];
        index += count;
        // One subtraction wraps the index while count does not exceed length: 239990 + 32 in a
        // 240001-cell line gives 21.
        index -= index >= length ? length : 0;
    }
}

void ChorusVoices::retarget (Smoother& smoother, float target) noexcept
{
    // An unchanged target leaves the smoother, and the values held from it, as they are.
    if (target == smoother.getTargetValue())
        return;

    smoother.setTargetValue (target);
    passValuesHeld = false;
}

int ChorusVoices::nextPassLength (int numChannels) const noexcept
{
    // The smoothers glide in straight lines, so no delay of the coming pass is
    // shorter than the shortest their current and target values give. A full
    // pass where its reads can all run side by side, else half of one, which
    // a shorter delay still allows.
    double shortestDelayMs = std::numeric_limits<double>::max();
    // While channel 1 follows, its values equal channel 0's, so only channel 0 is measured.
    for (int channel = 0; channel < (rightFollowsLeft ? 1 : numChannels); ++channel)
    {
        const auto& smoothers = channelSmoothers[(size_t) channel];
        const double centre =
            std::min (smoothers.centreDelay.getCurrentValue(), smoothers.centreDelay.getTargetValue());
        const double depth =
            std::max (std::abs (smoothers.depth.getCurrentValue()), std::abs (smoothers.depth.getTargetValue()));
        shortestDelayMs = std::min (shortestDelayMs, centre - 0.5 * depth);
    }

    // At 48 kHz, a centre of 20 ms and a depth of 5 ms give 17.5 ms, or 840 samples; a centre
    // gliding up from 0 gives a negative bound and half passes.
    return shortestDelayMs * sampleRate / 1000.0 > (double) passLength + 2.0 ? passLength : passLength / 2;
}

void ChorusVoices::processPass (const float* const* input,
                                float* const* laneOutputs,
                                int numChannels,
                                int start,
                                int count,
                                int waveshape) noexcept
{
    oscillators.advance (numChannels, count);

    const int numActiveLanes = 2 * numChannels;

    // While the pass values stand as in the last pass, which was as long, and
    // the channels' oscillators stand in step as they did, the lanes share
    // shape values and reads as they did then.
    const bool valuesRepeat = fillPassValues (numChannels, count);
    const int rightPhaseSource = oscillators.phaseSource (1);
    // A repeat needs unchanged held values, the same pass length and the same oscillator feeding
    // channel 1 as in the last pass.
    planRepeats = valuesRepeat && count == plannedCount && rightPhaseSource == plannedPhaseSource;
    plannedCount = count;
    plannedPhaseSource = rightPhaseSource;

    for (int l = 0; l < numActiveLanes; ++l)
    {
        const int channel = l / 2;
        const int phaseSource = oscillators.phaseSource (channel);
        mainPhases[l] = oscillators.mainPhases (phaseSource);
        fastPhases[l] = oscillators.fastPhases (phaseSource);
        mainSteps[l] = oscillators.mainStep (phaseSource);
        fastSteps[l] = oscillators.fastStep (phaseSource);

        if (planRepeats)
        {
            const int source = shapeSource[l];
            mainShapes[l] = mainShapes[source];
            fastShapes[l] = fastShapes[source];
        }
        else
        {
            // An oscillator that the mix leaves out everywhere in the pass adds
            // exactly nothing, so its shape values are not computed.
            const auto& mix = lfoMixValues[l];
            const int mixLength = mix.constant ? 1 : count;
            // A mix of exactly 1 uses only the fast shape and 0 only the main shape: a constant
            // mix of 0 needs the main oscillator alone, and the fast one stays silent.
            needsMain[l] = std::any_of (mix.values, mix.values + mixLength, [] (float value) { return value != 1.0f; });
            needsFast[l] = std::any_of (mix.values, mix.values + mixLength, [] (float value) { return value != 0.0f; });

            // Lanes at the same phases and phase offsets share their shape values.
            mainShapes[l] = nullptr;
            shapeSource[l] = l;
            for (int other = 0; other < l && mainShapes[l] == nullptr; ++other)
            {
                if (mainPhases[other] == mainPhases[l] && (!needsMain[l] || mainShapes[other] != silentShape) &&
                    (!needsFast[l] || fastShapes[other] != silentShape) &&
                    phaseProportions[other].sameAs (phaseProportions[l], count))
                {
                    mainShapes[l] = mainShapes[other];
                    fastShapes[l] = fastShapes[other];
                    shapeSource[l] = other;
                }
            }
        }

        // A lane that is its own source computes its shapes on every pass, repeat or not, because
        // the oscillators have advanced; a repeat reuses only the choices of source and needed
        // oscillators.
        if (shapeSource[l] == l)
        {
            mainShapes[l] = silentShape;
            fastShapes[l] = silentShape;
            if (needsMain[l])
            {
                shapeValues (mainPhases[l],
                             phaseProportions[l].constant ? mainSteps[l] : 0.0,
                             phaseProportions[l].values,
                             count,
                             waveshape,
                             oscillators.mainStepRotations(),
                             mainNextStarts[l],
                             mainShapeValues[l]);
                mainShapes[l] = mainShapeValues[l];
            }
            if (needsFast[l])
            {
                shapeValues (fastPhases[l],
                             phaseProportions[l].constant ? fastSteps[l] : 0.0,
                             phaseProportions[l].values,
                             count,
                             waveshape,
                             oscillators.fastStepRotations(),
                             fastNextStarts[l],
                             fastShapeValues[l]);
                fastShapes[l] = fastShapeValues[l];
            }
        }

        // A repeat keeps the last pass's side-by-side choices, which were made from the same
        // values and the same count.
        if (planRepeats)
            continue;

        // Side by side only when every read of the pass reaches back before
        // its first written cell: |m| <= 0.5 bounds the delay from below.
        const auto& centre = centreValues[l];
        const auto& depth = depthValues[l];
        // Only the first and last samples are checked because the smoothers glide in straight
        // lines across a pass; 20 ms minus 2.5 ms at 48 kHz is 840 samples, side by side for any
        // count below 838.
        const double shortestDelayMs = (double) std::min (centre[0], centre[count - 1]) -
                                       0.5 * (double) std::max (std::abs (depth[0]), std::abs (depth[count - 1]));
        sideBySide[l] = shortestDelayMs * sampleRate / 1000.0 > (double) count + 2.0;
    }

    // Every lane's choices are made before any lane runs, since runLaneSideBySide compares each
    // lane with earlier lanes' choices and shapes.
    for (int l = 0; l < numActiveLanes; ++l)
    {
        const int channel = l / 2;
        if (sideBySide[l])
            runLaneSideBySide (l, count, waveshape, input[channel] + start, laneOutputs, start);
        else
            runLaneSampleBySample (l, count, waveshape, input[channel] + start, laneOutputs, start);
    }

    openPassCount = count;
    openPassChannels = numChannels;
}

VoiceSweep ChorusVoices::getVoiceSweep (int laneIndex) const noexcept
{
    // While channel 1 follows channel 0, its own smoothers, and the second
    // lane's phase offset, are not stepped: channel 0's stand for them.
    const int channel = laneIndex / 2;
    const auto& smoothers = channelSmoothers[(size_t) (channel == 1 && rightFollowsLeft ? 0 : channel)];
    const auto& phaseOffset = phaseOffsets[(size_t) (laneIndex == 2 && rightFollowsLeft ? 1 : laneIndex)];

    VoiceSweep sweep;
    sweep.mainPhase = oscillators.lastMainPhase (channel);
    sweep.fastPhase = oscillators.lastFastPhase (channel);
    sweep.centreDelayMs = smoothers.centreDelay.getCurrentValue();
    sweep.depthMs = smoothers.depth.getCurrentValue();
    sweep.lfoMix = smoothers.lfoMix.getCurrentValue();
    // An offset of 59.4 degrees reports a proportion of 0.165.
    sweep.phaseProportion = phaseOffset.getCurrentValue() / 360.0f;
    return sweep;
}

double ChorusVoices::readPosition (int laneIndex, int i, int cell, int waveshape) const noexcept
{
    const auto l = (size_t) laneIndex;
    const float centre = centreValues[l][i];
    const float depth = depthValues[l][i];
    const float mix = lfoMixValues[l][i];

    double delayExact = (double) centre + (double) depth * modulation (mix, mainShapes[l][i], fastShapes[l][i]);
    // The precomputed shape values are trusted only where the delay stays on the same float within
    // delayTolerance either way; near a rounding boundary the delay is computed again from
    // libraryShape at this sample's phases and proportion.
    if ((float) (delayExact - delayTolerance) != (float) (delayExact + delayTolerance))
    {
        const float proportion = phaseProportions[l][i];
        delayExact =
            (double) centre + (double) depth * modulation (mix,
                                                           libraryShape (mainPhases[l][i], proportion, waveshape),
                                                           libraryShape (fastPhases[l][i], proportion, waveshape));
    }

    // Rounding the delay to float first gives the bulk and per-sample paths the same position for
    // the same delay: at 48 kHz, 20 ms from cell 1000 reads at 40.
    const auto delayMs = (float) delayExact;
    return (double) cell - (double) delayMs * sampleRate / 1000.0;
}

int ChorusVoices::firstCellOfPass (int channel) const noexcept
{
    // A pass writes from the cell after writeIndex: an index of length - 1 wraps the first cell to
    // 0.
    const int firstCell = writeIndex[(size_t) channel] + 1;
    return firstCell >= length ? firstCell - length : firstCell;
}

bool ChorusVoices::sameDelays (int laneA, int laneB, int count) const noexcept
{
    // Equal first cells, the same shape buffers and equal centre, depth and mix values give equal
    // read positions sample by sample.
    return firstCellOfPass (laneA / 2) == firstCellOfPass (laneB / 2) && mainShapes[laneA] == mainShapes[laneB] &&
           fastShapes[laneA] == fastShapes[laneB] && centreValues[laneA].sameAs (centreValues[laneB], count) &&
           depthValues[laneA].sameAs (depthValues[laneB], count) &&
           lfoMixValues[laneA].sameAs (lfoMixValues[laneB], count);
}

void ChorusVoices::runLaneSideBySide (int laneIndex,
                                      int count,
                                      int waveshape,
                                      const float* input,
                                      float* const* laneOutputs,
                                      int start) noexcept
{
    float* output = laneOutputs[laneIndex] + start;
    auto& line = delayLines[(size_t) laneIndex];
    const int channel = laneIndex / 2;
    const int firstCell = firstCellOfPass (channel);

    // A lane whose delays equal an earlier lane's reads at the same positions.
    int source = laneIndex;
    // A repeating pass reuses the last pass's choice of source without comparing the lanes again.
    if (planRepeats)
        source = interpolationSource[laneIndex];
    for (int other = 0; other < laneIndex && source == laneIndex && !planRepeats; ++other)
        if (sideBySide[other] && sameDelays (other, laneIndex, count))
            source = other;
    interpolationSource[laneIndex] = source;

    if (source == laneIndex)
    {
        int suspects[passLength];
        // The bulk computation fills all indices and weights and flags samples in suspects; each
        // flagged sample is recomputed below through readPosition's exact path.
        const int numSuspects = interpolationsSideBySide (length,
                                                          sampleRate,
                                                          firstCell,
                                                          count,
                                                          mainShapes[laneIndex],
                                                          fastShapes[laneIndex],
                                                          centreValues[laneIndex].values,
                                                          depthValues[laneIndex].values,
                                                          lfoMixValues[laneIndex].values,
                                                          readIndices[laneIndex],
                                                          readWeights[laneIndex][0],
                                                          readWeights[laneIndex][1],
                                                          readWeights[laneIndex][2],
                                                          readWeights[laneIndex][3],
                                                          suspects);

        // The loop stops once numSuspects flagged samples are handled, skipping unflagged ones.
        for (int i = 0, left = numSuspects; left > 0; ++i)
        {
            if (suspects[i] == 0)
                continue;

            --left;

            const int cell = firstCell + i >= length ? firstCell + i - length : firstCell + i;
            const auto at = interpolation (length, readPosition (laneIndex, i, cell, waveshape));
            readIndices[laneIndex][i] = at.index;
            readWeights[laneIndex][0][i] = at.weightBefore;
            readWeights[laneIndex][1][i] = at.weight0;
            readWeights[laneIndex][2][i] = at.weight1;
            readWeights[laneIndex][3][i] = at.weight2;
        }
    }

    // The second voice of a channel whose buffers hold the same samples as the
    // first voice's, read at the same positions, returns the same values.
    const bool sameAsFirstVoice = (laneIndex & 1) != 0 && lanesIdentical[(size_t) channel] &&
                                  interpolationSource[laneIndex - 1] == source &&
                                  feedbackValues[laneIndex - 1].sameAs (feedbackValues[laneIndex], count);

    const float* voiceOutput = output;
    if (sameAsFirstVoice)
    {
        voiceOutput = laneOutputs[laneIndex - 1] + start;
        // While the voice still shares the first voice's output, nothing is copied: the earlier
        // samples and this pass stay in the first lane's buffer.
        if (!secondVoiceShared[(size_t) channel])
            std::copy (voiceOutput, voiceOutput + count, output);
    }
    else
    {
        // A second voice that reads its own line is first made separate and within reach.
        separateSecondVoice (laneIndex, laneOutputs, start);
        if ((laneIndex & 1) != 0)
            bringSecondVoiceWithinReach (channel, count);
        const double* weights[] = {
            readWeights[source][0], readWeights[source][1], readWeights[source][2], readWeights[source][3]
        };
        line.readPass (readIndices[source], weights, count, output);
    }

    passInputs[laneIndex] = input;
    // completeOpenPass writes input plus feedback of these outputs, and compares these pointers to
    // see whether the two voices fed back the same buffer.
    fedBackOutputs[laneIndex] = voiceOutput;
}

void ChorusVoices::runLaneSampleBySample (int laneIndex,
                                          int count,
                                          int waveshape,
                                          const float* input,
                                          float* const* laneOutputs,
                                          int start) noexcept
{
    separateSecondVoice (laneIndex, laneOutputs, start);
    if ((laneIndex & 1) != 0)
        bringSecondVoiceWithinReach (laneIndex / 2, count);
    float* output = laneOutputs[laneIndex] + start;

    // A delay shorter than the pass (or negative, while the centre delay
    // glides up from zero) may read what this pass writes: one sample at a time.
    auto& line = delayLines[(size_t) laneIndex];
    const float* feedback = feedbackValues[laneIndex].values;
    const int firstCell = firstCellOfPass (laneIndex / 2);
    // A negative source unique to the lane, -1 for lane 0 and -2 for lane 1, never matches another
    // lane or any side-by-side source, so such a lane never counts as sharing settings.
    interpolationSource[laneIndex] = -1 - laneIndex;

    for (int i = 0; i < count; ++i)
    {
        const int cell = firstCell + i >= length ? firstCell + i - length : firstCell + i;
        // The input is written before the read, so a delay reaching this very cell reads this
        // sample's input; the cell then takes input plus feedback of what was read.
        line.write (cell, input[i]);
        const float value = line.read (interpolation (length, readPosition (laneIndex, i, cell, waveshape)));
        line.write (cell, input[i] + feedback[i] * value);
        output[i] = value;
    }
}

void ChorusVoices::separateSecondVoice (int laneIndex, float* const* laneOutputs, int start) noexcept
{
    auto& shared = secondVoiceShared[(size_t) (laneIndex / 2)];
    if ((laneIndex & 1) == 0 || !shared)
        return;

    // The first voice's samples before this pass become the second voice's own; done once per
    // block, after which the flag is clear.
    std::copy (laneOutputs[laneIndex - 1], laneOutputs[laneIndex - 1] + start, laneOutputs[laneIndex]);
    shared = false;
}

void ChorusVoices::bringSecondVoiceWithinReach (int channel, int count) noexcept
{
    // No read reaches further from the cells being written than the identity window.
    const int first = 2 * channel;
    backlogs[(size_t) channel].bringWithinReach (delayLines[(size_t) first + 1],
                                                 delayLines[(size_t) first],
                                                 firstCellOfPass (channel),
                                                 count,
                                                 identityWindow,
                                                 length);
}

void ChorusVoices::updateLaneIdentity (int channel, int count) noexcept
{
    // The two voices of a channel take the same input. While their settings
    // agree, buffers that are equal stay equal; otherwise they are equal again
    // once every cell a read can reach has been written alike.
    const int first = 2 * channel, second = first + 1;
    const bool sameSettings = interpolationSource[first] == interpolationSource[second] &&
                              feedbackValues[first].sameAs (feedbackValues[second], count);

    auto& identical = lanesIdentical[(size_t) channel];
    auto& run = identicalRun[(size_t) channel];
    // Identical buffers with equal settings stay identical, so no cells need comparing.
    if (identical && sameSettings)
        return;

    const int firstCell = firstCellOfPass (channel);
    // The cells just written may wrap: from first cell 239990 in a 240001-cell line, 32 cells
    // compare as 11 at the end and 21 from 0.
    const int head = std::min (count, length - firstCell);
    const auto& a = delayLines[(size_t) first];
    const auto& b = delayLines[(size_t) second];
    // Any difference restarts the run; at 48 kHz, passes of 64 equal cells need 23 passes (1472
    // cells) to exceed the 1448-cell window.
    run = a.sameCells (b, firstCell, head) && a.sameCells (b, 0, count - head) ? run + count : 0;
    identical = run >= identityWindow;
}
