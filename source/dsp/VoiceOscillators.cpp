#include "dsp/VoiceOscillators.h"

#include "dsp/OscillatorShapes.h"
#include "dsp/PhaseRamp.h"
#include "dsp/PreciseMath.h"

#include <algorithm>
#include <iterator>

namespace
{
/** An oscillator's phases over a pass, wrapping at 4 pi. */
WENDLE_SIMD_CLONES PhaseRamp::Run<double>
advancePhaseRamp (double phase, double increment, int count, double* phases) noexcept
{
    return PhaseRamp::advance (phase, increment, OscillatorShapes::phaseWrap, count, phases);
}
} // namespace

void VoiceOscillators::reset (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    for (auto* lfo : { &mainLfo, &fastLfo })
    {
        lfo->frequency = 1.0;
        lfo->phaseIncrement = 1.0 / sampleRate * 2.0 * OscillatorShapes::twoPi;
        lfo->phase.fill (0.0);
    }

    mainRotations = {};
    fastRotations = {};
    channelsInStep = false;
    std::fill (std::begin (mainPhaseStep), std::end (mainPhaseStep), 0.0);
    std::fill (std::begin (fastPhaseStep), std::end (fastPhaseStep), 0.0);
}

void VoiceOscillators::setRate (double lfoRate, int waveshape) noexcept
{
    // The random shape runs both oscillators at half speed.
    const double rate = lfoRate;
    const bool halfSpeed = waveshape != 0 && waveshape != 1;
    updateOscillator (mainLfo, halfSpeed ? 0.5 * rate : rate);
    updateOscillator (fastLfo, halfSpeed ? fastLfoRatio * rate * 0.5 : fastLfoRatio * rate);
}

void VoiceOscillators::updateOscillator (Oscillator& oscillator, double frequencySetting) noexcept
{
    if (frequencySetting != oscillator.frequency)
    {
        oscillator.frequency = frequencySetting;
        oscillator.phaseIncrement = frequencySetting / sampleRate * 2.0 * OscillatorShapes::twoPi;
    }
}

void VoiceOscillators::advance (int numChannels, int count) noexcept
{
    // Both channels' oscillators normally stand at the same phases; then one
    // set of phases serves all four lanes.
    channelsInStep = numChannels == 2 && mainLfo.phase[0] == mainLfo.phase[1] && fastLfo.phase[0] == fastLfo.phase[1];
    advancePhases (0, count);
    if (channelsInStep)
    {
        mainLfo.phase[1] = mainLfo.phase[0];
        fastLfo.phase[1] = fastLfo.phase[0];
    }
    else if (numChannels == 2)
    {
        advancePhases (1, count);
    }
}

void VoiceOscillators::advancePhases (int channel, int count) noexcept
{
    // Advanced before use, so the first value after a reset is taken at one increment.
    const auto c = (size_t) channel;
    const auto main = advancePhaseRamp (mainLfo.phase[c], mainLfo.phaseIncrement, count, mainPhase[c]);
    const auto fast = advancePhaseRamp (fastLfo.phase[c], fastLfo.phaseIncrement, count, fastPhase[c]);
    mainLfo.phase[c] = main.last;
    fastLfo.phase[c] = fast.last;
    mainPhaseStep[c] = main.evenlySpaced ? main.step : 0.0;
    fastPhaseStep[c] = fast.evenlySpaced ? fast.step : 0.0;
}
