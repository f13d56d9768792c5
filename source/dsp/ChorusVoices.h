#pragma once

#include "dsp/LinearRamp.h"
#include "dsp/PassValues.h"
#include "dsp/SecondVoiceBacklog.h"
#include "dsp/VariableDelayLine.h"
#include "dsp/VoiceOscillators.h"
#include "dsp/VoiceSweep.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

/** The chorus voices: three swept delay lines, of which the first serves
    channel 0, the second both channels and the third channel 1. Each is a
    circular buffer read at a position that two low-frequency oscillators
    sweep, with feedback and third-order Lagrange interpolation.

    The four voice lanes (channel 0: voice 1 and voice 2; channel 1: voice 2
    and voice 3) keep separate buffers (a VariableDelayLine each) and phase
    offsets, and share the oscillators (VoiceOscillators); the other settings
    glide in one set of smoothers per channel, which both its voices follow.
    A whole block is processed at once: the oscillators are evaluated for the
    block ahead of the voices, and wherever the shortest delay reaches back
    beyond the samples being written, a lane's reads run over many samples
    side by side. Samples are single precision; oscillator phases and
    interpolation weights are double precision.
*/
class ChorusVoices
{
public:
    static constexpr int maximumChannels = 2;
    static constexpr int numLanes = 2 * maximumChannels;

    /** Samples evaluated together at most; longer blocks are processed in passes. */
    static constexpr int passLength = PassValues::maximumLength;

    /** The voices' settings for a block, in natural units. */
    struct Settings
    {
        float depthMs = 0.0f;         ///< modulation depth; the delay swings by +/- depth / 2
        float lfoRate = 0.0f;         ///< oscillator frequency setting in Hz (not smoothed)
        float baseDelayMs = 0.0f;     ///< centre delay
        float phaseDegrees = 0.0f;    ///< phase spread; voices 1, 2 and 3 take 0, 0.33 and 0.66 of it
        float lfoMix = 0.0f;          ///< share of the fast oscillator, 0 ... 1
        float feedbackPercent = 0.0f; ///< 0 ... 100
        int waveshape = 0;            ///< 0 sine, 1 triangle, anything else the random shape
    };

    /** Sizes the buffers for five seconds at the given sample rate, clears
        them, rewinds write positions and oscillator phases and snaps every
        smoother to its last target (0 after the first preparation). Allocates.
    */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Returns to the state of the first preparation at the prepared sample
        rate: as prepare, but every smoother starts from 0 again, and nothing
        the last blocks left behind shapes the next. Allocates nothing.
    */
    void reset() noexcept;

    /** Writes one block of one or two input channels into the voices and
        returns each lane's delayed, modulated output: laneOutputs[2c] is the
        first voice of channel c, laneOutputs[2c + 1] the second, unless
        secondVoiceIsFirst (c). The block stays open until finishBlock(), and
        input and laneOutputs must hold what they hold until then.
    */
    void process (const float* const* input,
                  float* const* laneOutputs,
                  int numChannels,
                  int numSamples,
                  const Settings& settings) noexcept;

    /** Completes the block that process() left open: the last pass's cells
        take input plus feedback, and the processor is asked for the next
        block's cells. No output of the block depends on this work, so a caller
        that finishes after using the output lets the processor do it alongside
        what it waits for there.
    */
    void finishBlock() noexcept;

    /** Where a lane's sweep stands after the last processed sample. Lanes 0
        to 3 as laneOutputs: voice 1, 2, 2 and 3. Read between blocks only.
    */
    VoiceSweep getVoiceSweep (int lane) const noexcept;

    /** Whether the last block's second voice of a channel gave exactly the
        first voice's output throughout; its lane output was then left unwritten.
    */
    bool secondVoiceIsFirst (int channel) const noexcept
    {
        return secondVoiceShared[(size_t) channel];
    }

private:
    using Smoother = LinearRamp;

    /** The settings both voices of a channel share; they glide alike. */
    struct ChannelSmoothers
    {
        Smoother feedback, centreDelay, depth, lfoMix;
    };

    /** Clears the buffers, rewinds write positions and oscillator phases and
        snaps every smoother to its last target.
    */
    void rewind() noexcept;
    void separateRightFromLeft() noexcept;
    void joinRightToLeftWhereEqual() noexcept;
    int nextPassLength (int numChannels) const noexcept;
    /** Takes the smoothers' values for a pass; true where they are the held values of the last pass. */
    bool fillPassValues (int numChannels, int count) noexcept;
    void retarget (Smoother& smoother, float target) noexcept;
    void completeOpenPass() noexcept;
    void processPass (const float* const* input,
                      float* const* laneOutputs,
                      int numChannels,
                      int start,
                      int count,
                      int waveshape) noexcept;
    int firstCellOfPass (int channel) const noexcept;
    bool sameDelays (int laneA, int laneB, int count) const noexcept;
    void runLaneSideBySide (int lane,
                            int count,
                            int waveshape,
                            const float* input,
                            float* const* laneOutputs,
                            int start) noexcept;
    void runLaneSampleBySample (int lane,
                                int count,
                                int waveshape,
                                const float* input,
                                float* const* laneOutputs,
                                int start) noexcept;
    void separateSecondVoice (int lane, float* const* laneOutputs, int start) noexcept;
    void bringSecondVoiceWithinReach (int channel, int count) noexcept;
    void updateLaneIdentity (int channel, int count) noexcept;
    double readPosition (int lane, int i, int cell, int waveshape) const noexcept;

    double sampleRate = 0.0;
    int length = 0;
    std::array<VariableDelayLine, numLanes> delayLines;
    std::array<Smoother, numLanes> phaseOffsets;
    std::array<ChannelSmoothers, maximumChannels> channelSmoothers;

    /** While true, channel 1's smoothers (and its first voice's phase offset,
        which has the same share of the spread as channel 0's second voice)
        stand exactly where channel 0's stand; they are not stepped, and
        channel 1 takes channel 0's values.
    */
    bool rightFollowsLeft = true;

    /** While true, every smoother of the lanes of passValuesChannels channels
        has been settled since the pass values were last taken, which hold
        their targets: the next pass takes them as they are.
    */
    bool passValuesHeld = false;
    int passValuesChannels = 0;

    /** Whether this pass shares shape values and reads among the lanes as the
        last one did, which was plannedCount samples long with channel 1's
        oscillator phases taken from plannedPhaseSource.
    */
    bool planRepeats = false;
    int plannedCount = 0;
    int plannedPhaseSource = -1;
    std::array<int, maximumChannels> writeIndex {};

    /** The last pass processed, whose cell writes, lane identities and write
        positions wait for completion: its length (0 when none is open), its
        channels and the length of its block.
    */
    int openPassCount = 0;
    int openPassChannels = 0;
    int openBlockLength = 0;

    /** Whether a channel's two voices hold the same samples wherever a read
        can reach, and for how many samples they have been written alike.
    */
    std::array<bool, maximumChannels> lanesIdentical {};
    std::array<int, maximumChannels> identicalRun {};

    /** While true in a block, a channel's second voice has given the first
        voice's output, which its lane output does not hold.
    */
    std::array<bool, maximumChannels> secondVoiceShared {};
    int identityWindow = 0;
    VoiceOscillators oscillators;

    // Working arrays of the current pass.
    PassValues feedbackValues[numLanes];
    PassValues centreValues[numLanes];
    PassValues depthValues[numLanes];
    PassValues lfoMixValues[numLanes];
    PassValues phaseProportions[numLanes];
    /** Where each lane's oscillators are likely to start the next pass. */
    NextPassStart mainNextStarts[numLanes];
    NextPassStart fastNextStarts[numLanes];
    double mainShapeValues[numLanes][passLength];
    double fastShapeValues[numLanes][passLength];
    bool sideBySide[numLanes] {};
    /** What a side-by-side lane's cells take when its pass completes: its input, and the output fed back. */
    const float* passInputs[numLanes] {};
    const float* fedBackOutputs[numLanes] {};
    bool needsMain[numLanes] {};
    bool needsFast[numLanes] {};
    /** The lane whose shape values a lane takes, itself where it computes them. */
    int shapeSource[numLanes] {};
    int interpolationSource[numLanes] {};
    int readIndices[numLanes][passLength];
    double readWeights[numLanes][4][passLength];
    const double* mainShapes[numLanes] {};
    const double* fastShapes[numLanes] {};
    const double* mainPhases[numLanes] {};
    const double* fastPhases[numLanes] {};
    double mainSteps[numLanes] {};
    double fastSteps[numLanes] {};

    /** The cells each channel's second voice has left to its first voice, and
        whether the last pass left it its cells, so that they need no fetching.
    */
    std::array<SecondVoiceBacklog, maximumChannels> backlogs;
    std::array<bool, maximumChannels> secondVoiceLeftCells {};
};
