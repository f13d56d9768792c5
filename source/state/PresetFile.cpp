#include "state/PresetFile.h"

#include "state/StateTree.h"

#include <cmath>

namespace
{
/** A state is well under a kilobyte; anything this large was chosen by mistake. */
constexpr juce::int64 maximumFileSize = 1 << 20;

/** The state tree is two levels deep; deeper nesting only makes the reader recurse. */
constexpr int maximumTreeDepth = 16;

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
bool skipName (juce::MemoryInputStream& input)
{
    for (int length = 0; !input.isExhausted(); ++length)
    {
        const auto c = input.readByte();
        if (c == 0)
            return length > 0;

        if ((c & 0x80) != 0 || !isNameCharacter (c))
            return false;
    }

    return false;
}

/** Text after its kind marker: UTF-8 up to its terminating zero. Other
    bytes would read as one number now and as another once saved.
*/
bool skipText (juce::MemoryInputStream& input, int numBytes)
{
    const auto start = input.getPosition();
    if (!skipBytes (input, numBytes))
        return false;

    const auto* bytes = static_cast<const char*> (input.getData()) + start;
    return StateTree::isWellFormedUtf8 (bytes, numBytes);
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

/** A value of a kind a state can hold, whose stated size agrees with its kind. */
bool skipValue (juce::MemoryInputStream& input)
{
    int size = 0;
    if (!readCount (input, size))
        return false;

    if (size == 0)
        return true;

    switch (input.readByte())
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
            return skipText (input, size - 1);
        default:
            // Arrays, binary data and unknown kinds never occur in a state; the
            // framework's reader would trust the counts inside them.
            return false;
    }
}

bool skipTree (juce::MemoryInputStream& input, int depth)
{
    if (depth > maximumTreeDepth || !skipName (input))
        return false;

    int numProperties = 0;
    if (!readCount (input, numProperties))
        return false;

    for (int i = 0; i < numProperties; ++i)
        if (!skipName (input) || !skipValue (input))
            return false;

    int numChildren = 0;
    if (!readCount (input, numChildren))
        return false;

    for (int i = 0; i < numChildren; ++i)
        if (!skipTree (input, depth + 1))
            return false;

    return true;
}

/** Walks the data as the tree format without building anything: the
    framework's reader makes something of any bytes, loops as often as a
    damaged count says and recurses as deep as the data nests.
*/
bool holdsExactlyOneTree (const juce::MemoryBlock& data)
{
    juce::MemoryInputStream input (data, false);
    return skipTree (input, 0) && input.isExhausted();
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
} // namespace

juce::Result PresetFile::save (juce::AudioProcessorValueTreeState& parameters, const juce::File& file)
{
    const auto failure = [&file] (const juce::String& reason)
    { return juce::Result::fail ("The preset could not be saved to " + quoted (file) + ". " + reason); };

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

juce::Result PresetFile::load (juce::AudioProcessorValueTreeState& parameters, const juce::File& file)
{
    const auto failure = [&file] (const juce::String& reason)
    { return juce::Result::fail ("The preset " + quoted (file) + " could not be loaded. " + reason); };

    if (!file.existsAsFile())
        return failure ("There is no such file.");

    if (file.getSize() > maximumFileSize)
        return failure ("It is not a Wendle preset.");

    juce::MemoryBlock data;
    if (!file.loadFileAsData (data))
        return failure ("The file could not be read.");

    if (data.isEmpty())
        return failure ("The file is empty.");

    if (!holdsExactlyOneTree (data))
        return failure ("It is not a Wendle preset, or it is damaged.");

    const auto tree = juce::ValueTree::readFromData (data.getData(), data.getSize());
    if (!StateTree::isRootType (tree.getType().toString()))
        return failure ("It holds settings of another kind, not a Wendle preset.");

    StateTree::replace (parameters, tree);
    return juce::Result::ok();
}
