#pragma once

#include "dsp/PassValues.h"
#include "dsp/SineRotations.h"

#include <array>

/** The voices' two low-frequency oscillators: the main one and the fast one,
    at 5.2 times the main one's frequency setting, each with one phase per
    channel in radians, wrapping at 4 pi. A pass takes their phases over its
    samples, advanced before use, so that the first value after a reset is
    taken at one increment.
*/
class VoiceOscillators
{
public:
    static constexpr int maximumChannels = 2;

    /** The fast oscillator runs at this multiple of the main oscillator's setting. */
    static constexpr double fastLfoRatio = 5.2;

    /** Rewinds both phases of both channels, sets the frequency setting to
        1 Hz and forgets the last pass's steps and their rotations.
    */
    void reset (double newSampleRate) noexcept;

    /** Takes the frequency setting in Hz for a shape (0 sine, 1 triangle,
        anything else the random shape, which runs both oscillators at half speed).
    */
    void setRate (double lfoRate, int waveshape) noexcept;

    /** The phases of the next count samples of numChannels channels. While both
        channels stand at the same phases, channel 0's serve both.
    */
    void advance (int numChannels, int count) noexcept;

    /** The channel whose phases of the last pass serve a channel. */
    int phaseSource (int channel) const noexcept
    {
        return channelsInStep ? 0 : channel;
    }

    const double* mainPhases (int channel) const noexcept
    {
        return mainPhase[channel];
    }
    const double* fastPhases (int channel) const noexcept
    {
        return fastPhase[channel];
    }

    /** A channel's phases at the last pass's last sample (0 before the first pass). */
    double lastMainPhase (int channel) const noexcept
    {
        return mainLfo.phase[(size_t) channel];
    }
    double lastFastPhase (int channel) const noexcept
    {
        return fastLfo.phase[(size_t) channel];
    }

    /** The step between the last pass's phases where they are evenly spaced, else 0. */
    double mainStep (int channel) const noexcept
    {
        return mainPhaseStep[channel];
    }
    double fastStep (int channel) const noexcept
    {
        return fastPhaseStep[channel];
    }

    /** The sines and cosines of each oscillator's steps, kept while its step holds. */
    StepRotations& mainStepRotations() noexcept
    {
        return mainRotations;
    }
    StepRotations& fastStepRotations() noexcept
    {
        return fastRotations;
    }

private:
    struct Oscillator
    {
        double frequency = 1.0;
        double phaseIncrement = 0.0;
        std::array<double, maximumChannels> phase {};
    };

    void updateOscillator (Oscillator& oscillator, double frequencySetting) noexcept;
    void advancePhases (int channel, int count) noexcept;

    double sampleRate = 0.0;
    Oscillator mainLfo, fastLfo;
    StepRotations mainRotations, fastRotations;
    bool channelsInStep = false;

    double mainPhase[maximumChannels][PassValues::maximumLength];
    double fastPhase[maximumChannels][PassValues::maximumLength];
    double mainPhaseStep[maximumChannels] {};
    double fastPhaseStep[maximumChannels] {};
};
