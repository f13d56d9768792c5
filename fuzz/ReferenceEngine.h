#pragma once

#include "dsp/ChorusEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace Reference
{
class Chorus;
}

/** The tests' reference chorus behind a wall of its own, so that it can be
    compiled in a library of its own: with full optimisation and without the
    fuzzers' coverage, since it is the oracle and not the code under test, and
    sample by sample it otherwise costs more than the block engine. The
    interface is the reference chorus's own.
*/
class ReferenceEngine
{
public:
    ReferenceEngine();
    ~ReferenceEngine();

    /** Starts again as a new reference chorus that was never prepared, with
        the memory of the old one's delay buffers.
    */
    void renew();

    void prepare (double sampleRate, int maximumBlockSize, int channels);
    void process (juce::AudioBuffer<float>& buffer, const ChorusEngine::Parameters& parameters);

    float meterLevelLeft = 0.0f;
    float meterLevelRight = 0.0f;

private:
    std::unique_ptr<Reference::Chorus> chorus;
};
