#include "state/StateTree.h"

#include "state/XmlParserGuard.h"

#include <cmath>
#include <set>

namespace
{
/** The framework's marker for XML kept in a binary block. */
constexpr juce::uint32 xmlBlockMagic = 0x21324356;

bool isOutputChoice (const juce::String& text)
{
    return text == StateTree::digitalOutput || text == StateTree::analogOutput;
}

bool isParameterElement (const juce::XmlElement& element)
{
    return element.getTagName() == StateTree::parameterType && element.getNumAttributes() == 2 &&
           element.hasAttribute ("id") && element.hasAttribute ("value") && element.getFirstChildElement() == nullptr;
}
} // namespace

bool StateTree::isRootType (const juce::String& type)
{
    return type.equalsIgnoreCase (rootType);
}

std::unique_ptr<juce::XmlElement> StateTree::readHostState (const void* data, int sizeInBytes)
{
    constexpr int headerSize = 8;
    if (sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    // The text need not end with the block's zero byte; a length beyond the
    // data takes what is there.
    const auto* textBytes = bytes + headerSize;
    const auto textLength = juce::jmin (length, sizeInBytes - headerSize);
    if (!XmlParserGuard::isWellFormedUtf8 (textBytes, textLength))
        return {};

    const auto text = juce::String::fromUTF8 (textBytes, textLength);
    if (!XmlParserGuard::isPlainXml (text.getCharPointer()))
        return {};

    auto root = juce::parseXML (text);
    if (root == nullptr || !hasSavedShape (*root))
        return {};

    return root;
}

bool StateTree::hasSavedShape (const juce::XmlElement& root)
{
    if (!isRootType (root.getTagName()))
        return false;

    for (int i = 0; i < root.getNumAttributes(); ++i)
        if (root.getAttributeName (i) != outputAttribute || !isOutputChoice (root.getAttributeValue (i)))
            return false;

    // Text and any other element are children too.
    std::set<juce::String> ids;
    for (const auto* child : root.getChildIterator())
        if (!isParameterElement (*child) || !ids.insert (child->getStringAttribute ("id")).second)
            return false;

    return true;
}

void StateTree::replace (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree tree)
{
    juce::StringArray missingIds;

    for (auto* parameter : parameters.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        bool found = false;

        // The framework attaches a parameter to each child whose "id", as
        // text, is the parameter's ID.
        for (auto child : tree)
        {
            if (child.getProperty ("id").toString() != ranged->paramID)
                continue;

            found = true;

            // The framework reads the text "nan" as a number, and a NaN passes
            // its clamping into the parameter; like other text that is no
            // number, it reads as 0.
            if (std::isnan ((double) child.getProperty ("value")))
                child.setProperty ("value", 0.0, nullptr);
        }

        if (!found)
            missingIds.add (ranged->paramID);
    }

    // The framework would append an empty child for a missing parameter and so
    // reset it to its default; an older state or file must not do that. The
    // children go in parameter ID order, as the framework appends them.
    missingIds.sort (false);

    for (const auto& id : missingIds)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", parameters.getRawParameterValue (id)->load(), nullptr);
        tree.appendChild (child, nullptr);
    }

    parameters.replaceState (tree);
}
