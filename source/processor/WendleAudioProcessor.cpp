#include "processor/WendleAudioProcessor.h"

#include "gui/WendleAudioProcessorEditor.h"
#include "processor/ParameterIds.h"
#include "state/FactoryPresets.h"
#include "state/StateTree.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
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
    const juce::dsp::ProcessSpec spec { sampleRate,
                                        (juce::uint32) juce::jmax (1, maximumExpectedSamplesPerBlock),
                                        (juce::uint32) juce::jlimit (1, maximumChannels, getTotalNumOutputChannels()) };
    engine.prepare (spec);

    preparedBlockSize = (int) spec.maximumBlockSize;
}

void WendleAudioProcessor::releaseResources()
{
}

void WendleAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The parameters are taken once per block; the engine smooths what needs smoothing.
    ChorusEngine::Parameters blockParameters;
    blockParameters.mix = mixValue->load();
    blockParameters.feed = feedValue->load();
    blockParameters.depth = depthValue->load();
    blockParameters.freq = freqValue->load();
    blockParameters.phase = phaseValue->load();
    blockParameters.lfomix = lfomixValue->load();
    blockParameters.waveshape = waveshapeValue->load();
    blockParameters.time = timeValue->load();
    blockParameters.trim = trimValue->load();
    blockParameters.onoff = onoffValue->load();
    blockParameters.sheen = sheenValue->load();
    blockParameters.softClip = softClipEnabled.load (std::memory_order_relaxed);

    processBlockAt (buffer, blockParameters);
}

void WendleAudioProcessor::processBlockAt (juce::AudioBuffer<float>& buffer,
                                           const ChorusEngine::Parameters& blockParameters)
{
    processBlockAt (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), blockParameters);
}

void WendleAudioProcessor::processBlockAt (float* const* channels,
                                           int numChannels,
                                           int numSamples,
                                           const ChorusEngine::Parameters& blockParameters)
{
    const juce::ScopedNoDenormals noDenormals;

    // Nothing can be processed before the first preparation, nor without a channel.
    numChannels = juce::jmin (getTotalNumInputChannels(), numChannels, maximumChannels);
    if (preparedBlockSize == 0 || numChannels <= 0)
        return;

    // A host may deliver more than it announced; the engine is sized for the
    // announced size only, so work through such a block in pieces. An empty
    // block still reaches the engine, which takes its settings from it.
    int start = 0;
    do
    {
        juce::dsp::AudioBlock<float> block (channels,
                                            (size_t) numChannels,
                                            (size_t) start,
                                            (size_t) juce::jlimit (0, preparedBlockSize, numSamples - start));
        engine.process (juce::dsp::ProcessContextReplacing<float> (block), blockParameters);

        // The editor reads the levels every 33 ms; once per block is plenty,
        // and no store here need order any other.
        meterLevelLeft.store (engine.getMeterLevelLeft(), std::memory_order_relaxed);
        meterLevelRight.store (engine.getMeterLevelRight(), std::memory_order_relaxed);
        start += preparedBlockSize;
    } while (start < numSamples);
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

void WendleAudioProcessor::resetProcessing() noexcept
{
    engine.reset();
    meterLevelLeft.store (0.0f);
    meterLevelRight.store (0.0f);
}
