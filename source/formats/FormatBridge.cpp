#include "formats/FormatBridge.h"

#include "formats/EmbeddedEditor.h"
#include "processor/ParameterIds.h"
#include "state/FactoryPresets.h"
#include "state/StateTree.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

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

/** The bridge whose host state this thread is restoring: its changes are the
    host's own, which the engine takes and nobody is told of.
*/
thread_local const FormatBridge* bridgeRestoringOnThisThread = nullptr;

/** The bridge whose parameters this thread is bringing to the host's values:
    neither the engine nor the host is to hear of it.
*/
thread_local const FormatBridge* bridgeShowingHostValuesOnThisThread = nullptr;

/** Where a parameter's value goes in the engine's block parameters. */
float ChorusEngine::Parameters::*engineFieldOf (const juce::String& parameterId)
{
    namespace id = ParameterIds;
    using P = ChorusEngine::Parameters;
    const std::pair<const char*, float P::*> fields[] = {
        { id::mix, &P::mix },     { id::feed, &P::feed },     { id::depth, &P::depth },         { id::freq, &P::freq },
        { id::phase, &P::phase }, { id::lfomix, &P::lfomix }, { id::waveshape, &P::waveshape }, { id::time, &P::time },
        { id::trim, &P::trim },   { id::onoff, &P::onoff },   { id::sheen, &P::sheen },
    };
    for (const auto& [fieldId, field] : fields)
        if (parameterId == fieldId)
            return field;
    jassertfalse;
    return nullptr;
}
} // namespace

FormatBridge::FormatBridge (Edits editsToUse) : processor (std::make_unique<WendleAudioProcessor>()), edits (editsToUse)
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

        engineFields[infos.size()] = engineFieldOf (info.id);
        infos.push_back (info);
        if (infos.size() == (size_t) numParameters)
            break;
    }
    jassert (infos.size() == (size_t) numParameters && processor->getParameters().size() == numParameters);

    for (size_t i = 0; i < infos.size(); ++i)
        engineValues[i].value = parameters[i]->convertFrom0to1 (parameters[i]->getValue());
    softClipReported = processor->softClipEnabled.load();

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
    return engineValues[(size_t) index].value.load();
}

std::optional<float> FormatBridge::sanitise (int index, double hostValue) const
{
    if (index < 0 || index >= getNumParameters() || !std::isfinite (hostValue))
        return std::nullopt;

    const auto& info = infos[(size_t) index];
    auto value = juce::jlimit ((double) info.minimum, (double) info.maximum, hostValue);
    if (info.isWhole())
        value = std::round (value);

    // On the grid, exactly as the parameter would hold it.
    const auto& p = parameter (index);
    return p.convertFrom0to1 (p.convertTo0to1 ((float) value));
}

bool FormatBridge::changesValue (int index, double hostValue) const
{
    const auto value = sanitise (index, hostValue);
    return value && *value != getValue (index);
}

bool FormatBridge::setValueFromHost (int index, double hostValue)
{
    const auto value = sanitise (index, hostValue);
    if (!value)
        return false;

    auto& engineValue = engineValues[(size_t) index];
    if (*value != engineValue.value.load())
    {
        engineValue.value = *value;
        engineValue.changedByHost = true;
        hostChangesPending = true;
    }
    return true;
}

void FormatBridge::applyHostChanges()
{
    if (!hostChangesPending.exchange (false))
        return;

    for (int index = 0; index < getNumParameters(); ++index)
    {
        auto& engineValue = engineValues[(size_t) index];
        if (engineValue.changedByHost.exchange (false))
            setParameterQuietly (index, engineValue.value.load());
    }
}

void FormatBridge::idle()
{
    applyHostChanges();
    EmbeddedEditor::dispatchPendingMessages();
    reportStateChanges();
}

void FormatBridge::reportStateChanges()
{
    // The host's state takes the place of a preset loaded before it.
    if (replacedByHost.exchange (false))
    {
        replacedByUser.fill (false);
        if (sink != nullptr)
            sink->stateReplaced (EditSink::Replacement::byHost, {});
    }

    std::vector<EditSink::Value> changed;
    for (int index = 0; index < numParameters; ++index)
        if (std::exchange (replacedByUser[(size_t) index], false))
            changed.push_back ({ index, parameter (index).convertFrom0to1 (parameter (index).getValue()) });
    if (!changed.empty())
    {
        // One change of the state, whatever else it changed.
        softClipReported = processor->softClipEnabled.load();
        if (sink != nullptr)
            sink->stateReplaced (EditSink::Replacement::byUser, changed);
    }

    // The output choice is kept in the state but is no parameter: a change of
    // it is a change of the state alone.
    const bool softClip = processor->softClipEnabled.load();
    if (softClipReported.exchange (softClip) != softClip && sink != nullptr)
        sink->settingChanged();
}

void FormatBridge::endOpenGestures()
{
    for (int index = 0; index < numParameters; ++index)
        setGestureOpen (index, false);
}

std::unique_ptr<EmbeddedEditor> FormatBridge::createEditor (void* parentWindow)
{
    applyHostChanges();
    return std::make_unique<EmbeddedEditor> (*processor, parentWindow);
}

void FormatBridge::showHostValue (int index, double hostValue)
{
    if (const auto value = sanitise (index, hostValue))
        setParameterQuietly (index, *value);
}

void FormatBridge::setParameterQuietly (int index, float plainValue)
{
    // As the framework's own wrappers do: set the value, then tell the
    // listeners (the editor, the state tree); this bridge, also one of them,
    // passes nothing on to the host or the engine.
    auto& p = parameter (index);
    const auto normalised = p.convertTo0to1 (plainValue);
    if (normalised == p.getValue())
        return;
    const juce::ScopedValueSetter<const FormatBridge*> quietly (bridgeShowingHostValuesOnThisThread, this);
    p.setValue (normalised);
    p.sendValueChangedMessageToListeners (normalised);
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

bool FormatBridge::isUsableSampleRate (double sampleRate)
{
    return std::isfinite (sampleRate) && sampleRate >= 1000.0 && sampleRate <= 1.0e6;
}

void FormatBridge::prepare (double sampleRate, int maximumBlockSize)
{
    maximumBlockSize = juce::jlimit (1, largestPreparedBlock, maximumBlockSize);
    processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor->prepareToPlay (sampleRate, maximumBlockSize);
    crossedInputs.setSize (channelCount, maximumBlockSize);
    prepared = true;
}

void FormatBridge::process (const float* const* inputs, float* const* outputs, int numSamples)
{
    if (!prepared || numSamples <= 0)
        return;

    // The engine works in place, in the outputs. With at most two channels,
    // an output can be another channel's input only between channels 0 and 1.
    if (channelCount == 2 && (outputs[0] == inputs[1] || outputs[1] == inputs[0]))
        copyCrossedChannels (inputs, outputs, numSamples);
    else
        for (int channel = 0; channel < channelCount; ++channel)
            if (inputs[channel] != outputs[channel])
                std::memmove (outputs[channel], inputs[channel], sizeof (float) * (size_t) numSamples);

    // Unrolled: at small blocks the loop's own steps cost as much as the copies.
    ChorusEngine::Parameters values;
#pragma GCC unroll 16
    for (size_t index = 0; index < engineFields.size(); ++index)
        values.*engineFields[index] = engineValues[index].value.load (std::memory_order_relaxed);
    values.softClip = processor->softClipEnabled.load (std::memory_order_relaxed);

    processor->processBlockAt (outputs, channelCount, numSamples, values);
}

void FormatBridge::copyCrossedChannels (const float* const* inputs, float* const* outputs, int numSamples)
{
    // Every input is read before any output is written, a prepared stretch at a time.
    const auto stretch = crossedInputs.getNumSamples();
    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto length = juce::jmin (stretch, numSamples - start);
        for (int channel = 0; channel < channelCount; ++channel)
            crossedInputs.copyFrom (channel, 0, inputs[channel] + start, length);
        for (int channel = 0; channel < channelCount; ++channel)
            std::memcpy (
                outputs[channel] + start, crossedInputs.getReadPointer (channel), sizeof (float) * (size_t) length);
    }
}

juce::MemoryBlock FormatBridge::getState()
{
    applyHostChanges();
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    return state;
}

bool FormatBridge::setState (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0 || sizeInBytes > maximumStateSize)
        return false;
    if (StateTree::readHostState (data, (int) sizeInBytes) == nullptr)
        return false;

    // The state takes the place of the host's values set before it.
    hostChangesPending = false;
    for (int index = 0; index < getNumParameters(); ++index)
        engineValues[(size_t) index].changedByHost = false;

    {
        const juce::ScopedValueSetter<const FormatBridge*> fromHost (bridgeRestoringOnThisThread, this);
        processor->setStateInformation (data, (int) sizeInBytes);
    }

    // The host's own state is no change of the user's, the output choice in it neither.
    softClipReported = processor->softClipEnabled.load();
    replacedByHost = true;
    if (juce::MessageManager::existsAndIsCurrentThread())
        reportStateChanges();
    return true;
}

bool FormatBridge::loadFactoryPreset (int presetNumber)
{
    if (presetNumber < 1 || presetNumber > FactoryPresets::numPresets)
        return false;
    processor->loadFactoryPreset (presetNumber);
    reportStateChanges();
    return true;
}

bool FormatBridge::isUserChange() const
{
    return bridgeRestoringOnThisThread != this && juce::MessageManager::existsAndIsCurrentThread();
}

void FormatBridge::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float normalisedValue)
{
    if (index < 0 || index >= getNumParameters() || bridgeShowingHostValuesOnThisThread == this)
        return;

    // The editor, a preset or a restored state, on the message thread or
    // the host's: never the audio thread. A restored state is the host's
    // own, which the engine takes at once.
    const auto value = parameter (index).convertFrom0to1 (normalisedValue);
    const bool userChange = isUserChange();
    if (edits == Edits::setTheEngine || !userChange)
        engineValues[(size_t) index].value = value;
    if (!userChange)
        return;

    // A value the user holds is an edit; one that changes outside any gesture
    // is part of a preset or preset file, which replaces the state as a whole.
    if (gestureOpen[(size_t) index])
    {
        if (sink != nullptr)
            sink->valueChanged (index, value);
    }
    else
    {
        replacedByUser[(size_t) index] = true;
    }
}

void FormatBridge::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (index >= 0 && index < numParameters && isUserChange())
        setGestureOpen (index, true);
}

void FormatBridge::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (index >= 0 && index < numParameters && isUserChange())
        setGestureOpen (index, false);
}

void FormatBridge::setGestureOpen (int index, bool open)
{
    if (gestureOpen[(size_t) index] == open)
        return;

    gestureOpen[(size_t) index] = open;
    if (sink == nullptr)
        return;
    if (open)
        sink->gestureBegan (index);
    else
        sink->gestureEnded (index);
}
