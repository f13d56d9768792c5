// The host's state blob: setStateInformation with arbitrary bytes.

#include "StateChecks.h"

#include <cstddef>
#include <cstdint>

namespace
{
bool isParameter (const juce::XmlElement& element)
{
    return element.getTagName() == "PARAM" && element.getNumAttributes() == 2 && element.hasAttribute ("id") &&
           element.hasAttribute ("value") && element.getFirstChildElement() == nullptr;
}

/** The element of an acceptable state: the framework's block for XML (magic
    number, a positive length, UTF-8 text cut to the bytes present) holding
    the saved shape: the root type in any case with at most the output
    choice, and parameter children with an id and a value, each id once.
    Null for anything else.
*/
std::unique_ptr<juce::XmlElement> acceptableState (const std::uint8_t* data, size_t size)
{
    constexpr juce::uint32 magic = 0x21324356;
    constexpr size_t headerSize = 8;

    if (size < headerSize + 1 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (data + 4);
    if (length <= 0)
        return {};

    const auto available = (int) (size - headerSize);
    auto xml = juce::parseXML (
        juce::String::fromUTF8 (reinterpret_cast<const char*> (data) + headerSize, juce::jmin (length, available)));

    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase ("Beef"))
        return {};

    for (int i = 0; i < xml->getNumAttributes(); ++i)
        if (xml->getAttributeName (i) != "output" ||
            (xml->getAttributeValue (i) != "Digital" && xml->getAttributeValue (i) != "Analog"))
            return {};

    juce::StringArray ids;
    for (const auto* child : xml->getChildIterator())
    {
        if (!isParameter (*child) || ids.contains (child->getStringAttribute ("id")))
            return {};
        ids.add (child->getStringAttribute ("id"));
    }

    return xml;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    StateChecks::initialiseFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    using namespace StateChecks;

    WendleAudioProcessor processor;
    setStartingValues (processor);
    const auto before = takeSnapshot (processor);

    processor.setStateInformation (data, (int) size);

    requireParametersInRange (processor);

    if (takeSnapshot (processor) == before)
        return 0;

    // Only a changed state needs parsing here: the processor has already
    // parsed this input without harm.
    const auto xml = acceptableState (data, size);
    require (xml != nullptr, "a state that is not acceptable changes nothing");
    require (processor.softClipEnabled == (xml->getStringAttribute ("output") != "Digital"),
             "an accepted state sets the output choice it holds, \"Analog\" when it holds none");
    xml->removeAttribute ("output");
    requireMissingParametersKept (processor, before, juce::ValueTree::fromXml (*xml));
    requireStateRestores (processor);
    return 0;
}
