/*
 * Forwards prepare, process and renew to a Reference::Chorus held through a pointer. After process
 * and renew it copies that chorus's two meter levels into public fields, so callers read them as
 * the reference chorus's own members.
 */
#include "ReferenceEngine.h"

#include "ReferenceChorus.h"

ReferenceEngine::ReferenceEngine() : chorus (std::make_unique<Reference::Chorus>())
{
}

// Defaulted here rather than in the header: unique_ptr can destroy Reference::Chorus only where
// that type is complete.
ReferenceEngine::~ReferenceEngine() = default;

void ReferenceEngine::renew()
{
    chorus->renew();
    meterLevelLeft = chorus->meterLevelLeft;
    meterLevelRight = chorus->meterLevelRight;
}

void ReferenceEngine::prepare (double sampleRate, int maximumBlockSize, int channels)
{
    chorus->prepare (sampleRate, maximumBlockSize, channels);
}

void ReferenceEngine::process (juce::AudioBuffer<float>& buffer, const ChorusEngine::Parameters& parameters)
{
    chorus->process (buffer, parameters);
    meterLevelLeft = chorus->meterLevelLeft;
    meterLevelRight = chorus->meterLevelRight;
}
