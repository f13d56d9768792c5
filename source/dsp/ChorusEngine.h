#pragma once

#include "dsp/ChorusVoices.h"
#include "dsp/Exciter.h"
#include "dsp/LinearRamp.h"
#include "dsp/PeakEnvelope.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <limits>
#include <vector>

/** The effect path of one or two channels: the chorus voices blended with the
    dry signal, trimmed, optionally soft-clipped ("Analog") and brightened
    ("Sheen"), with the output's peak levels for the meters. Processes whole
    blocks in place; the parameters are taken once per block.
*/
class ChorusEngine
{
public:
    /** The parameter values for a block, in the parameters' natural units. */
    struct Parameters
    {
        float mix = 50.0f;      ///< percent
        float feed = 0.0f;      ///< percent
        float depth = 3.0f;     ///< milliseconds
        float freq = 1.0f;      ///< hertz
        float phase = 0.0f;     ///< degrees
        float lfomix = 0.0f;    ///< percent
        float waveshape = 0.0f; ///< choice index
        float time = 0.0f;      ///< choice index
        float trim = 0.0f;      ///< decibels
        float onoff = 1.0f;     ///< 1 engages the effect
        float sheen = 0.0f;     ///< 1 engages the exciter stage
        bool softClip = true;   ///< the "Analog" output curve
    };

    /** Sizes everything for the sample rate, block size and channels (at most two) and resets the
        voices, meters and exciter; the trim gain keeps its last target and
        starts there. Allocates.
    */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Returns to the state of a new engine given the same preparation:
        silences the voices' buffers, rewinds their oscillators, starts every
        smoothed setting and the trim gain from 0 again, sets the sheen blend
        fully wet, and zeroes the exciter's states and the meters. Allocates
        nothing, takes no lock: callable on the audio thread between blocks.
    */
    void reset() noexcept;

    /** Processes a block of at most the prepared size and channel count in place. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context, const Parameters& parameters) noexcept;

    /** Linear peak levels of channel 0 and channel 1 after the last processed sample. */
    float getMeterLevelLeft() const noexcept
    {
        return meterLevelLeft;
    }
    float getMeterLevelRight() const noexcept
    {
        return meterLevelRight;
    }

    /** Where a voice lane's sweep stands after the last processed sample
        (lanes as ChorusVoices numbers them). Between blocks only.
    */
    VoiceSweep getVoiceSweep (int lane) const noexcept
    {
        return voices.getVoiceSweep (lane);
    }

private:
    void processEffect (juce::dsp::AudioBlock<float>& block, const Parameters& parameters) noexcept;
    void decayMeters (int numChannels, int numSamples) noexcept;
    void processSheen (juce::dsp::AudioBlock<float>& block) noexcept;

    ChorusVoices voices;
    LinearRamp trimGain;
    /** The trim setting in decibels and its gain, computed when the setting changes. */
    float trimDb = std::numeric_limits<float>::quiet_NaN();
    float trimTarget = 0.0f;
    Exciter exciter;

    /** The blend around the exciter: wet and dry gains glide over 0.05 s, from
        fully wet after a preparation to the sheen's proportions.
    */
    LinearRamp sheenWetGain, sheenDryGain;
    std::array<std::vector<float>, ChorusVoices::maximumChannels> sheenDry;
    PeakEnvelope meterFilter;

    float meterLevelLeft = 0.0f;
    float meterLevelRight = 0.0f;

    std::array<std::vector<float>, ChorusVoices::maximumChannels> dryInput;
    std::array<std::vector<float>, ChorusVoices::numLanes> laneOutput;
    /** Per-sample gains of the sheen blend. */
    std::vector<float> rampGains;
    /** Per-sample trim gains; while trimGainsHeld, heldTrimGain throughout. */
    std::vector<float> trimGains;
    bool trimGainsHeld = false;
    float heldTrimGain = 0.0f;
};
