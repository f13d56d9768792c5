#include "formats/FormatBridge.h"

#include "processor/ParameterIds.h"
#include "state/FactoryPresets.h"
#include "state/StateTree.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/** The units of the parameters that have one; the processor's parameters carry none. */
juce::String unitOf (const juce::String& parameterId)
{
    namespace id = ParameterIds;
    if (parameterId == id::mix || parameterId == id::feed || parameterId == id::lfomix)
        return "%";
    if (parameterId == id::depth)
        return "ms";
    if (parameterId == id::freq)
        return "Hz";
    if (parameterId == id::phase)
        return juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
    if (parameterId == id::trim)
        return "dB";
    return {};
}
} // namespace

FormatBridge::FormatBridge() : processor (std::make_unique<WendleAudioProcessor>())
{
    for (auto* base : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (base);
        jassert (ranged != nullptr);
        parameters.push_back (ranged);

        ParameterInfo info;
        info.id = ranged->getParameterID();
        info.name = ranged->getName (128);
        info.unit = unitOf (info.id);
        const auto& range = ranged->getNormalisableRange();
        info.minimum = range.start;
        info.maximum = range.end;
        info.defaultValue = ranged->convertFrom0to1 (ranged->getDefaultValue());

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
        {
            info.isChoice = true;
            info.labels = choice->choices;
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr)
        {
            info.isToggle = true;
            info.labels = { ranged->getText (0.0f, 128), ranged->getText (1.0f, 128) };
        }

        infos.push_back (info);
    }

    processor->addListener (this);
}

FormatBridge::~FormatBridge()
{
    processor->removeListener (this);
}

int FormatBridge::indexOf (const juce::String& parameterId) const
{
    for (size_t i = 0; i < infos.size(); ++i)
        if (infos[i].id == parameterId)
            return (int) i;
    return -1;
}

float FormatBridge::getValue (int index) const
{
    auto& p = parameter (index);
    return p.convertFrom0to1 (p.getValue());
}

std::optional<float> FormatBridge::sanitise (int index, double hostValue) const
{
    if (index < 0 || index >= getNumParameters() || !std::isfinite (hostValue))
        return std::nullopt;

    const auto& info = infos[(size_t) index];
    auto value = juce::jlimit ((double) info.minimum, (double) info.maximum, hostValue);
    if (info.isWhole())
        value = std::round (value);
    return (float) value;
}

bool FormatBridge::changesValue (int index, double hostValue) const
{
    const auto value = sanitise (index, hostValue);
    if (!value)
        return false;

    auto& p = parameter (index);
    return p.convertTo0to1 (*value) != p.getValue();
}

bool FormatBridge::setValueFromHost (int index, double hostValue)
{
    const auto value = sanitise (index, hostValue);
    if (!value)
        return false;

    auto& p = parameter (index);
    const auto normalised = p.convertTo0to1 (*value);
    if (normalised == p.getValue())
        return true;

    // As the framework's own wrappers do: set the value, then tell the
    // processor's listeners, without it reaching the host as an edit.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    if (onMessageThread)
        applyingHostChange = true;
    p.setValue (normalised);
    p.sendValueChangedMessageToListeners (normalised);
    if (onMessageThread)
        applyingHostChange = false;
    return true;
}

juce::String FormatBridge::getText (int index, float value) const
{
    auto& p = parameter (index);
    const auto safe = sanitise (index, value);
    return p.getText (p.convertTo0to1 (safe ? *safe : infos[(size_t) index].defaultValue), 128);
}

std::optional<float> FormatBridge::getValueForText (int index, const juce::String& text) const
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const auto& info = infos[(size_t) index];
    if (info.isWhole())
    {
        for (int i = 0; i < info.labels.size(); ++i)
            if (info.labels[i].equalsIgnoreCase (trimmed))
                return info.minimum + (float) i;
    }

    // A number, with or without the unit after it.
    const auto number = trimmed.upToFirstOccurrenceOf (" ", false, false);
    if (!number.containsOnly ("+-0123456789.eE") || !number.containsAnyOf ("0123456789"))
        return std::nullopt;
    return sanitise (index, number.getDoubleValue());
}

bool FormatBridge::setChannelCount (int numChannels)
{
    if (numChannels != 1 && numChannels != 2)
        return false;

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (!processor->setBusesLayout (layout))
        return false;

    channelCount = numChannels;
    prepared = false;
    return true;
}

void FormatBridge::prepare (double sampleRate, int maximumBlockSize)
{
    processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor->prepareToPlay (sampleRate, maximumBlockSize);
    prepared = true;
}

void FormatBridge::process (const float* const* inputs, float* const* outputs, int numSamples)
{
    if (!prepared || numSamples <= 0)
        return;

    for (int channel = 0; channel < channelCount; ++channel)
        if (inputs[channel] != outputs[channel])
            std::memmove (outputs[channel], inputs[channel], sizeof (float) * (size_t) numSamples);

    juce::AudioBuffer<float> buffer (outputs, channelCount, numSamples);
    processor->processBlock (buffer, noMidi);
}

juce::MemoryBlock FormatBridge::getState()
{
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    return state;
}

bool FormatBridge::setState (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0 || sizeInBytes > (size_t) std::numeric_limits<int>::max())
        return false;
    if (StateTree::readHostState (data, (int) sizeInBytes) == nullptr)
        return false;

    const juce::ScopedValueSetter<bool> fromHost (applyingHostChange, true);
    processor->setStateInformation (data, (int) sizeInBytes);
    return true;
}

bool FormatBridge::loadFactoryPreset (int presetNumber)
{
    if (presetNumber < 1 || presetNumber > FactoryPresets::numPresets)
        return false;
    processor->loadFactoryPreset (presetNumber);
    return true;
}

bool FormatBridge::isUserChange() const
{
    return juce::MessageManager::existsAndIsCurrentThread() && !applyingHostChange;
}

void FormatBridge::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float normalisedValue)
{
    if (onParameterChanged && isUserChange() && index >= 0 && index < getNumParameters())
        onParameterChanged (index, parameter (index).convertFrom0to1 (normalisedValue));
}

void FormatBridge::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (onGesture && isUserChange() && index >= 0 && index < getNumParameters())
        onGesture (index, true);
}

void FormatBridge::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (onGesture && isUserChange() && index >= 0 && index < getNumParameters())
        onGesture (index, false);
}
