#pragma once

#include "ParameterTable.h"
#include "ProcessorTestHelpers.h"

#include <array>

/** Every parameter's live value, in the host's order. */
inline std::array<float, numParameters> allParameterValues (WendleAudioProcessor& processor)
{
    std::array<float, numParameters> values {};
    for (size_t i = 0; i < parameterIds.size(); ++i)
        values[i] = parameterValue (processor, parameterIds[i]);
    return values;
}

/** Moves every parameter away from its default (and from most preset values). */
inline void setUnusualValues (WendleAudioProcessor& processor)
{
    const std::array<float, numParameters> values { 73.21f, 41.5f, 7.77f, 3.33f, 123.45f, 66.6f,
                                                    2.0f,   1.0f,  -5.5f, 0.0f,  1.0f };
    for (size_t i = 0; i < parameterIds.size(); ++i)
        setParameter (processor, parameterIds[i], values[i]);
}

/** Sets every parameter to a random legal value. */
inline void setRandomValues (WendleAudioProcessor& processor, juce::Random& random)
{
    for (auto* id : parameterIds)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (random.nextFloat());
    }
}

inline juce::MemoryBlock saveState (WendleAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

inline void restoreState (WendleAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

/** The XML text of a host state blob: everything between the header and the final zero byte. */
inline juce::String xmlTextOf (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

/** A host state blob around the given XML text, built byte by byte. */
inline juce::MemoryBlock blobWithXml (const juce::String& xmlText)
{
    juce::MemoryOutputStream output;
    output.writeInt (0x21324356);
    output.writeInt ((int) xmlText.getNumBytesAsUTF8());
    output.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    output.writeByte (0);
    return output.getMemoryBlock();
}

/** The framework's tree format of a tree, as preset files and factory presets hold it. */
inline juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream output;
    tree.writeToStream (output);
    return output.getMemoryBlock();
}
