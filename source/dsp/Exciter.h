#pragma once

#include "dsp/PeakEnvelope.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/** The "sheen" stage: keeps the upper frequencies of its input, squeezes them
    through an instantaneous compressor and an asymmetric waveshaper, and so
    produces a band of added harmonics. Processes blocks in place, up to two
    channels.
*/
class Exciter
{
public:
    Exciter();

    /** Designs the 2 kHz high-pass for the given sample rate and zeroes filter
        and compressor states. Allocates.
    */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Zeroes the filter and compressor states, keeping the design. Allocates nothing. */
    void reset() noexcept;

    /** Processes every channel of the block in place. The block may have no
        more channels than the last preparation. Filter and envelope states
        carry over from block to block.
    */
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** The high-pass design shared by every channel's filter. */
    const juce::dsp::IIR::Coefficients<float>& getFilterCoefficients() const noexcept
    {
        return *filterCoefficients;
    }

private:
    /** Samples per channel in a pass: the filter and envelope run sample by
        sample, the compressor's gains and the waveshaper then over the whole pass.
    */
    static constexpr int passLength = 128;

    /** A filtered pass awaiting its gains and waveshaper. */
    struct Pass
    {
        int start = 0;
        int length = 0;
        /** The samples whose envelope reaches the threshold: their envelope
            over the threshold, and their place in the pass (channel * passLength + index).
        */
        int numAbove = 0;
        float ratios[PeakEnvelope::maximumChannels * passLength];
        int positions[PeakEnvelope::maximumChannels * passLength];
    };

    template <int numChannels> void processChannels (float* const* channels, int numSamples) noexcept;
    void finishPass (Pass& pass, float* const* channels, int numChannels) noexcept;

    double sampleRate = 0.0;
    PeakEnvelope compressorEnvelope;
    float compressorThreshold = 1.0f;
    float compressorThresholdInverse = 1.0f;
    juce::dsp::IIR::Coefficients<float>::Ptr filterCoefficients;

    /** The high-pass's two state variables per channel (transposed direct form II). */
    std::array<std::array<float, 2>, PeakEnvelope::maximumChannels> filterStates {};
};
