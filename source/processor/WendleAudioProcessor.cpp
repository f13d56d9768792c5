#include "processor/WendleAudioProcessor.h"

#include "dsp/SoftClip.h"
#include "gui/WendleAudioProcessorEditor.h"
#include "processor/ParameterIds.h"
#include "state/FactoryPresets.h"
#include "state/StateTree.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr float trimOffsetDb = -3.5f;
constexpr double trimRampSeconds = 0.05;
constexpr float meterAttackMs = 5.0f;
constexpr float meterReleaseMs = 2000.0f;
constexpr int mixerMaximumWetLatency = 10;
constexpr float sheenWetProportion = 0.6f;
constexpr float sheenOutputGain = 2.5f;

/** Voices keep state for two channels; the bus layouts admit no more. */
constexpr int maximumChannels = 2;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    auto floatParameter = [] (const char* id, const char* name, float minimum, float maximum, float defaultValue)
    {
        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float> (minimum, maximum, 0.01f), defaultValue);
    };

    auto choiceParameter = [] (const char* id, const char* name, const juce::StringArray& choices) {
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, 0);
    };

    auto switchParameter = [] (const char* id, const char* name, bool defaultValue) {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
    };

    namespace id = ParameterIds;
    return {
        floatParameter (id::mix, "Mix", 0.0f, 100.0f, 50.0f),
        floatParameter (id::feed, "Feedback", 0.0f, 100.0f, 0.0f),
        floatParameter (id::depth, "Depth", 0.0f, 10.0f, 3.0f),
        floatParameter (id::freq, "Frequency", 0.0f, 5.0f, 1.0f),
        floatParameter (id::phase, "Phase", 0.0f, 360.0f, 0.0f),
        floatParameter (id::lfomix, "LFO Blend", 0.0f, 100.0f, 0.0f),
        choiceParameter (id::waveshape, "LFO Waveshape", { "Sine", "Triangle", "Random" }),
        choiceParameter (id::time, "Delay Time", { "Short", "Medium", "Long" }),
        floatParameter (id::trim, "Trim", -12.0f, 12.0f, 0.0f),
        switchParameter (id::onoff, "On/Off", true),
        switchParameter (id::sheen, "Sheen", false),
    };
}

/** The host state for a parameter state with no tree at all: the header and the
    XML declaration with no element, which restoring ignores. Only a direct
    replaceState with an invalid tree gets there.
*/
void writeStateWithoutTree (juce::MemoryBlock& destData)
{
    // The framework's marker for XML kept in a binary block, as copyXmlToBinary writes it.
    constexpr int xmlBlockMagic = 0x21324356;
    constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const auto declarationLength = (int) std::strlen (declaration);

    juce::MemoryOutputStream output (destData, false);
    output.writeInt (xmlBlockMagic);
    output.writeInt (declarationLength);
    output.write (declaration, (size_t) declarationLength);
    output.writeByte (0);
}

/** Centre delay of the voices for a "time" choice index, in milliseconds. */
float centreDelayMs (float timeIndex) noexcept
{
    if (timeIndex == 0.0f)
        return 5.0f;
    if (timeIndex == 1.0f)
        return 10.0f;
    return 20.0f;
}

/** A phase offset in degrees scaled by a voice's factor, formed in double precision. */
float scaledPhase (float phaseDegrees, double factor) noexcept
{
    return (float) ((double) phaseDegrees * factor);
}
} // namespace

WendleAudioProcessor::WendleAudioProcessor() :
    juce::AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    parameters (*this, nullptr, StateTree::rootType, createParameterLayout()),
    mixValue (parameters.getRawParameterValue (ParameterIds::mix)),
    timeValue (parameters.getRawParameterValue (ParameterIds::time)),
    feedValue (parameters.getRawParameterValue (ParameterIds::feed)),
    depthValue (parameters.getRawParameterValue (ParameterIds::depth)),
    freqValue (parameters.getRawParameterValue (ParameterIds::freq)),
    phaseValue (parameters.getRawParameterValue (ParameterIds::phase)),
    lfomixValue (parameters.getRawParameterValue (ParameterIds::lfomix)),
    waveshapeValue (parameters.getRawParameterValue (ParameterIds::waveshape)),
    trimValue (parameters.getRawParameterValue (ParameterIds::trim)),
    onoffValue (parameters.getRawParameterValue (ParameterIds::onoff)),
    sheenValue (parameters.getRawParameterValue (ParameterIds::sheen))
{
}

WendleAudioProcessor::~WendleAudioProcessor() = default;

const juce::String WendleAudioProcessor::getName() const
{
    return "Wendle";
}

void WendleAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    delayLine1.prepareVariableDelayLine (sampleRate);
    delayLine2.prepareVariableDelayLine (sampleRate);
    delayLine3.prepareVariableDelayLine (sampleRate);

    const juce::dsp::ProcessSpec spec { sampleRate,
                                        (juce::uint32) juce::jmax (1, maximumExpectedSamplesPerBlock),
                                        (juce::uint32) getTotalNumOutputChannels() };

    meterFilter.prepare (spec);
    meterFilter.setAttackTime (meterAttackMs);
    meterFilter.setReleaseTime (meterReleaseMs);

    // The gain keeps its last target across preparations; from the very first
    // one it starts at 0, so playback fades in.
    trimGain.reset();
    trimGain.prepare (spec);
    trimGain.setRampDurationSeconds (trimRampSeconds);

    dryWetMixer = std::make_unique<juce::dsp::DryWetMixer<float>> (mixerMaximumWetLatency);
    dryWetMixer->reset();
    dryWetMixer->prepare (spec);

    exciter.prepare (spec);

    preparedBlockSize = (int) spec.maximumBlockSize;
}

void WendleAudioProcessor::releaseResources()
{
}

void WendleAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    // Nothing can be processed before the first preparation.
    if (preparedBlockSize == 0)
        return;

    const int numSamples = buffer.getNumSamples();
    if (numSamples <= preparedBlockSize)
    {
        processChunk (buffer);
        return;
    }

    // A host may deliver more than it announced; the mixer's dry buffer holds
    // only the announced size, so work through such a block in pieces.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(),
                                        buffer.getNumChannels(),
                                        start,
                                        juce::jmin (preparedBlockSize, numSamples - start));
        processChunk (chunk);
    }
}

void WendleAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels(), maximumChannels);

    const float centreDelay = centreDelayMs (timeValue->load());
    trimGain.setGainDecibels (trimValue->load() + trimOffsetDb);

    const bool effectOn = onoffValue->load() == 1.0f;

    if (effectOn)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            // Channel 0 runs voices 1 and 2, channel 1 voices 2 and 3; voice 2
            // keeps separate state per channel.
            auto& voiceA = channel == 0 ? delayLine1 : delayLine2;
            auto& voiceB = channel == 0 ? delayLine2 : delayLine3;
            const double phaseFactorA = channel == 0 ? 0.0 : 0.33;
            const double phaseFactorB = channel == 0 ? 0.33 : 0.66;

            float* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < numSamples; ++i)
            {
                // A non-finite sample would circulate in the feedback loop,
                // the exciter's filter and the meter forever.
                const float input = std::isfinite (samples[i]) ? samples[i] : 0.0f;

                // Each voice reads the parameters afresh, as they may change at any moment.
                auto runVoice = [&] (VariableDelayLine& voice, double phaseFactor)
                {
                    return voice.processSample (input,
                                                channel,
                                                depthValue->load(),
                                                freqValue->load() * 0.5f,
                                                centreDelay,
                                                scaledPhase (phaseValue->load(), phaseFactor),
                                                lfomixValue->load() / 100.0f,
                                                feedValue->load(),
                                                (int) waveshapeValue->load());
                };
                const float wetA = runVoice (voiceA, phaseFactorA);
                const float wetB = runVoice (voiceB, phaseFactorB);

                const float wetShare = mixValue->load() / 100.0f;
                float output = wetShare * (wetA + 0.5f * wetB) + (1.0f - wetShare) * input;
                output = trimGain.processSample (output);

                if (softClipEnabled.load (std::memory_order_relaxed))
                    output = softClip (output);

                samples[i] = output;

                if (channel == 0)
                {
                    meterLevelLeft.store (meterFilter.processSample (0, output));

                    // In mono the right meter follows a second pass of channel 0.
                    if (numChannels == 1)
                        meterLevelRight.store (meterFilter.processSample (0, output));
                }
                else
                {
                    meterLevelRight.store (meterFilter.processSample (channel, output));
                }
            }
        }
    }
    else
    {
        // Bypass leaves the audio untouched; the meters decay towards zero.
        for (int channel = 0; channel < numChannels; ++channel)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                meterLevelLeft.store (meterFilter.processSample (channel, 0.0f));
                meterLevelRight.store (meterFilter.processSample (channel, 0.0f));
            }
        }
    }

    if (effectOn && sheenValue->load() == 1.0f)
    {
        juce::dsp::AudioBlock<float> block (
            buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);

        dryWetMixer->pushDrySamples (block);
        dryWetMixer->setWetMixProportion (sheenWetProportion);
        exciter.process (block);
        dryWetMixer->mixWetSamples (block);
        block.multiplyBy (sheenOutputGain);
    }
}

double WendleAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool WendleAudioProcessor::acceptsMidi() const
{
    return false;
}

bool WendleAudioProcessor::producesMidi() const
{
    return false;
}

bool WendleAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* WendleAudioProcessor::createEditor()
{
    return new WendleAudioProcessorEditor (*this, parameters);
}

bool WendleAudioProcessor::hasEditor() const
{
    return true;
}

int WendleAudioProcessor::getNumPrograms()
{
    return 1;
}

int WendleAudioProcessor::getCurrentProgram()
{
    return 0;
}

void WendleAudioProcessor::setCurrentProgram (int)
{
}

const juce::String WendleAudioProcessor::getProgramName (int)
{
    return {};
}

void WendleAudioProcessor::changeProgramName (int, const juce::String&)
{
}

void WendleAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // An exception would have to cross the host's plug-in interface, which
    // none expects; out of memory, the host gets an empty state instead.
    try
    {
        const auto state = parameters.copyState();

        if (const auto xml = state.createXml())
        {
            if (!softClipEnabled)
                xml->setAttribute (StateTree::outputAttribute, StateTree::digitalOutput);

            copyXmlToBinary (*xml, destData);
        }
        else
        {
            writeStateWithoutTree (destData);
        }
    }
    catch (const std::bad_alloc&)
    {
        destData.reset();
    }
}

void WendleAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Only a state of the saved shape gets this far, so nothing here
    // allocates more than the state's own size; out of memory all the same,
    // the host must not see the exception.
    try
    {
        const auto xml = StateTree::readHostState (data, sizeInBytes);
        if (xml == nullptr)
            return;

        // A state saved before the choice was kept, or with "Analog", has no
        // output attribute.
        const bool analogOutput = xml->getStringAttribute (StateTree::outputAttribute) != StateTree::digitalOutput;
        xml->removeAttribute (StateTree::outputAttribute);

        StateTree::replace (parameters, juce::ValueTree::fromXml (*xml));
        softClipEnabled = analogOutput;
    }
    catch (const std::bad_alloc&)
    {
    }
}

bool WendleAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    const auto input = layouts.getMainInputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return input == output;
}

void WendleAudioProcessor::loadFactoryPreset (int presetNumber)
{
    // Read before the tree lock is taken, which then covers only the swap.
    if (const auto preset = FactoryPresets::read (presetNumber); preset.isValid())
        StateTree::replace (parameters, preset);

    currentPresetId = presetNumber;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new WendleAudioProcessor();
}
