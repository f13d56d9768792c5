#include "state/PresetFile.h"

#include "state/StateTree.h"
#include "state/XmlParserGuard.h"

#include <cmath>
#include <cstring>
#include <new>
#include <set>

namespace
{
/** A state is well under a kilobyte; anything this large was chosen by mistake. */
constexpr juce::int64 maximumFileSize = 1 << 20;

// Kinds of value in the tree format, as the framework writes them.
enum ValueKind
{
    intValue = 1,
    trueValue = 2,
    falseValue = 3,
    doubleValue = 4,
    textValue = 5,
    int64Value = 6
};

juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

bool skipBytes (juce::MemoryInputStream& input, int numBytes)
{
    if (input.getNumBytesRemaining() < numBytes)
        return false;

    input.skipNextBytes (numBytes);
    return true;
}

/** A character the XML parser reads as part of a name in any locale. */
bool isNameCharacter (char c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

/** A type or property name: non-empty text with its terminating zero inside
    the data. The host keeps the state as XML, so the name must read back as
    one there; anything else would load now and be lost from the next saved
    state.
*/
bool readName (juce::MemoryInputStream& input, juce::String& name)
{
    const auto start = input.getPosition();

    for (int length = 0; !input.isExhausted(); ++length)
    {
        const auto c = input.readByte();
        if (c == 0)
        {
            name = juce::String (static_cast<const char*> (input.getData()) + start, (size_t) length);
            return length > 0;
        }

        if ((c & 0x80) != 0 || !isNameCharacter (c))
            return false;
    }

    return false;
}

/** Text after its kind marker: UTF-8 up to its terminating zero. Other
    bytes would read as one number now and as another once saved.
*/
bool readText (juce::MemoryInputStream& input, int numBytes, juce::String& text)
{
    const auto start = input.getPosition();
    if (!skipBytes (input, numBytes))
        return false;

    const auto* bytes = static_cast<const char*> (input.getData()) + start;
    if (!XmlParserGuard::isWellFormedUtf8 (bytes, numBytes))
        return false;

    text = juce::String::fromUTF8 (bytes, (int) ::strnlen (bytes, (size_t) numBytes));
    return true;
}

/** A count as the framework's compressed integer. Every counted item takes at
    least one byte, so no honest count exceeds the bytes that are left.
*/
bool readCount (juce::MemoryInputStream& input, int& count)
{
    if (input.isExhausted())
        return false;

    const auto sizeByte = (juce::uint8) input.readByte();
    const int numBytes = sizeByte & 0x7f;

    if ((sizeByte & 0x80) != 0 || numBytes > 4 || input.getNumBytesRemaining() < numBytes)
        return false;

    juce::uint32 magnitude = 0;
    for (int i = 0; i < numBytes; ++i)
        magnitude |= (juce::uint32) (juce::uint8) input.readByte() << (8 * i);

    if (magnitude > (juce::uint32) input.getNumBytesRemaining())
        return false;

    count = (int) magnitude;
    return true;
}

/** A plain value whose stated size agrees with its kind: a number, a switch
    or text, which it also returns.
*/
bool readValue (juce::MemoryInputStream& input, int& kind, juce::String& text)
{
    int size = 0;
    if (!readCount (input, size) || size == 0)
        return false;

    kind = input.readByte();
    switch (kind)
    {
        case trueValue:
        case falseValue:
            return size == 1;
        case intValue:
            return size == 5 && skipBytes (input, 4);
        case doubleValue:
            // Saving the state would have the framework turn a NaN into an int.
            return size == 9 && input.getNumBytesRemaining() >= 8 && std::isfinite (input.readDouble());
        case int64Value:
            return size == 9 && skipBytes (input, 8);
        case textValue:
            return readText (input, size - 1, text);
        default:
            // Arrays, binary data and unknown kinds never occur in a state; the
            // framework's reader would trust the sizes and counts inside them.
            return false;
    }
}

/** A parameter's child: its type, then an "id" given as text and a "value",
    in either order, and no children. Its id must be new to the tree.
*/
bool readParameter (juce::MemoryInputStream& input, std::set<juce::String>& ids)
{
    juce::String type;
    int numProperties = 0;
    if (!readName (input, type) || type != StateTree::parameterType || !readCount (input, numProperties) ||
        numProperties != 2)
        return false;

    bool hasId = false;
    bool hasValue = false;

    for (int i = 0; i < numProperties; ++i)
    {
        juce::String name, text;
        int kind = 0;
        if (!readName (input, name) || !readValue (input, kind, text))
            return false;

        if (name == "id" && kind == textValue && !hasId)
        {
            hasId = true;
            if (!ids.insert (text).second)
                return false;
        }
        else if (name == "value" && !hasValue)
        {
            hasValue = true;
        }
        else
        {
            return false;
        }
    }

    int numChildren = 0;
    return readCount (input, numChildren) && numChildren == 0;
}

enum class Content
{
    preset,
    otherKind,
    damaged
};

/** Walks the data as the tree format without building anything, and tells
    whether it holds exactly one tree of the saved shape: the root type in
    any case, no properties, and only parameter children. The framework's
    reader makes something of any bytes and allocates as much as a damaged
    size or count says.
*/
Content examine (const juce::MemoryBlock& data)
{
    juce::MemoryInputStream input (data, false);

    juce::String type;
    if (!readName (input, type))
        return Content::damaged;

    if (!StateTree::isRootType (type))
        return Content::otherKind;

    int numProperties = 0;
    int numChildren = 0;
    if (!readCount (input, numProperties) || numProperties != 0 || !readCount (input, numChildren))
        return Content::damaged;

    std::set<juce::String> ids;
    for (int i = 0; i < numChildren; ++i)
        if (!readParameter (input, ids))
            return Content::damaged;

    return input.isExhausted() ? Content::preset : Content::damaged;
}

juce::Result writeCompletely (const juce::File& file, const juce::MemoryBlock& data)
{
    {
        juce::FileOutputStream output (file);
        if (output.failedToOpen())
            return output.getStatus();

        output.write (data.getData(), data.getSize());
        output.flush();

        if (output.getStatus().failed())
            return output.getStatus();
    }

    // A short write is not always reported by the stream, so the size tells.
    if (file.getSize() != (juce::int64) data.getSize())
        return juce::Result::fail ("The file could not be written completely.");

    return juce::Result::ok();
}

juce::Result saveFailure (const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail ("The preset could not be saved to " + quoted (file) + ". " + reason);
}

juce::Result loadFailure (const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail ("The preset " + quoted (file) + " could not be loaded. " + reason);
}

juce::Result saveUnguarded (juce::AudioProcessorValueTreeState& parameters, const juce::File& file)
{
    const auto failure = [&file] (const juce::String& reason) { return saveFailure (file, reason); };

    if (file.isDirectory())
        return failure ("It is a folder.");

    const auto state = parameters.copyState();
    if (!state.isValid())
        return failure ("There are no settings to save.");

    juce::MemoryOutputStream stream;
    state.writeToStream (stream);
    const auto data = stream.getMemoryBlock();

    if (const auto folder = file.getParentDirectory().createDirectory(); folder.failed())
        return failure (folder.getErrorMessage());

    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    if (const auto written = writeCompletely (temporary.getFile(), data); written.failed())
        return failure (written.getErrorMessage());

    if (!temporary.overwriteTargetFileWithTemporary())
        return failure ("The file could not be replaced.");

    return juce::Result::ok();
}

juce::Result loadUnguarded (juce::AudioProcessorValueTreeState& parameters, const juce::File& file)
{
    const auto failure = [&file] (const juce::String& reason) { return loadFailure (file, reason); };

    if (!file.existsAsFile())
        return failure ("There is no such file.");

    if (file.getSize() > maximumFileSize)
        return failure ("It is not a Wendle preset.");

    juce::MemoryBlock data;
    if (!file.loadFileAsData (data))
        return failure ("The file could not be read.");

    if (data.isEmpty())
        return failure ("The file is empty.");

    switch (examine (data))
    {
        case Content::otherKind:
            return failure ("It holds settings of another kind, not a Wendle preset.");
        case Content::damaged:
            return failure ("It is not a Wendle preset, or it is damaged.");
        case Content::preset:
            break;
    }

    const auto tree = juce::ValueTree::readFromData (data.getData(), data.getSize());
    StateTree::replace (parameters, tree);
    return juce::Result::ok();
}
} // namespace

// Both run from the editor's menu handler: an exception there would end the
// host's message loop.
juce::Result PresetFile::save (juce::AudioProcessorValueTreeState& parameters, const juce::File& file)
{
    try
    {
        return saveUnguarded (parameters, file);
    }
    catch (const std::bad_alloc&)
    {
        return saveFailure (file, "There is not enough memory.");
    }
}

juce::Result PresetFile::load (juce::AudioProcessorValueTreeState& parameters, const juce::File& file)
{
    try
    {
        return loadUnguarded (parameters, file);
    }
    catch (const std::bad_alloc&)
    {
        return loadFailure (file, "There is not enough memory.");
    }
}
