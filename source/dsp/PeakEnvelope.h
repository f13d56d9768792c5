#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <cstdint>

/** Peak envelope follower with separate attack and release times, one state
    per channel for up to two channels. It computes exactly what the
    framework's BallisticsFilter computes in peak mode, but inline, so that a
    loop over a block carries no call per sample.
*/
class PeakEnvelope
{
public:
    static constexpr int maximumChannels = 2;

    /** Sets attack and release times in milliseconds; takes effect at the next prepare. */
    void setTimes (float newAttackMs, float newReleaseMs) noexcept
    {
        attackMs = newAttackMs;
        releaseMs = newReleaseMs;
    }

    /** Computes the coefficients for the sample rate and zeroes the states. */
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        const double expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / spec.sampleRate;
        auto coefficient = [expFactor] (float timeMs)
        { return timeMs < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / timeMs); };

        attackCoefficient = coefficient (attackMs);
        releaseCoefficient = coefficient (releaseMs);
        reset();
    }

    void reset() noexcept
    {
        state.fill (0.0f);
    }

    /** Feeds one sample of a channel and returns that channel's new envelope. */
    float processSample (int channel, float input) noexcept
    {
        auto& previous = state[(size_t) channel];
        previous = follow (previous, input, attackCoefficient, releaseCoefficient);
        return previous;
    }

    /** One step from a previous envelope value, for loops over a block that
        keep the state in a local variable: the same arithmetic as processSample.
    */
    static float follow (float previous, float input, float attack, float release) noexcept
    {
        // The attack where the level rises above the envelope, else the
        // release: the difference's sign says which. Both products are formed
        // and one picked, so that the pick waits for the difference only and
        // the chain from one step to the next is subtract, multiply, add.
        // Where the difference is +/-0 both products are the same zero.
        const float level = std::abs (input);
        const float difference = previous - level;
        const float attackStep = attack * difference;
        const float releaseStep = release * difference;
        return level + (difference < 0.0f ? attackStep : releaseStep);
    }

#if defined(__GNUC__)
    /** Four floats in one SSE register, and their bit patterns. */
    using Lanes = float __attribute__ ((vector_size (16)));
    using LaneBits = std::int32_t __attribute__ ((vector_size (16)));

    /** follow for up to four envelopes side by side, each lane with the same
        arithmetic as a step on its own: one chain of dependent operations
        serves them all.
    */
    static Lanes follow (Lanes previous, Lanes input, Lanes attack, Lanes release) noexcept
    {
        const LaneBits magnitude = { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };
        const Lanes level = (Lanes) ((LaneBits) input & magnitude);
        const Lanes difference = previous - level;
        const Lanes attackStep = attack * difference;
        const Lanes releaseStep = release * difference;
        return level + (difference < Lanes {} ? attackStep : releaseStep);
    }
#endif

    float getState (int channel) const noexcept
    {
        return state[(size_t) channel];
    }
    float getAttackCoefficient() const noexcept
    {
        return attackCoefficient;
    }
    float getReleaseCoefficient() const noexcept
    {
        return releaseCoefficient;
    }
    void setState (int channel, float value) noexcept
    {
        state[(size_t) channel] = value;
    }

private:
    float attackMs = 1.0f;
    float releaseMs = 100.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    std::array<float, maximumChannels> state {};
};
