#include "render/ChunkCheck.h"

namespace
{
constexpr int chunkHeaderSize = 8;

juce::int32 chunkName (const char* name)
{
    return (juce::int32) juce::ByteOrder::littleEndianInt (name);
}

/** Walks the entries of an AIFF "MARK" or "COMT" chunk as the reader does and
    tells whether they end inside the chunk. Each entry is a fixed part, then
    text whose length the fixed part ends with, padded as the reader pads it.
*/
bool entriesFitChunk (juce::InputStream& input, juce::int64 start, juce::int64 end, bool isComment)
{
    input.setPosition (start);
    const auto numEntries = (juce::uint16) input.readShortBigEndian();
    auto position = start + 2;

    for (int i = 0; i < numEntries; ++i)
    {
        if (isComment)
        {
            // Time stamp, identifier and a 16-bit text length.
            input.setPosition (position + 6);
            const auto textLength = (juce::uint16) input.readShortBigEndian();
            position += 8 + textLength + (textLength & 1);
        }
        else
        {
            // Identifier, offset and a Pascal string padded to an even length.
            input.setPosition (position + 6);
            const auto textLength = (juce::uint8) input.readByte();
            position += 7 + textLength + ((textLength & 1) == 0 ? 1 : 0);
        }

        if (position > end)
            return false;
    }

    return true;
}

/** Walks the chunks of a RIFF or RF64 file as the reader does, handing each
    one's type, body start and size to the visitor. False when a chunk runs
    past the end of the file.
*/
template <typename Visitor>
bool visitWavChunks (juce::InputStream& input, bool isRF64, juce::int64 fileSize, Visitor&& visit)
{
    const auto riffSize = (juce::int64) (juce::uint32) input.readInt();
    if (input.readInt() != chunkName ("WAVE"))
        return true;

    auto end = 8 + riffSize;
    juce::int64 rf64DataSize = 0;

    if (isRF64)
    {
        // The sizes that do not fit 32 bits are in a "ds64" chunk, first.
        if (input.readInt() != chunkName ("ds64"))
            return false;

        const auto ds64Size = (juce::uint32) input.readInt();
        end = 8 + input.readInt64();
        rf64DataSize = input.readInt64();
        input.setPosition (20 + ds64Size + (ds64Size & 1));
    }

    for (auto position = input.getPosition(); position < juce::jmin (end, fileSize);)
    {
        // A few stray bytes at the end read as nothing.
        if (position + chunkHeaderSize > fileSize)
            return true;

        input.setPosition (position);
        const auto type = input.readInt();
        juce::int64 size = (juce::uint32) input.readInt();

        if (isRF64 && type == chunkName ("data") && rf64DataSize > 0)
            size = rf64DataSize;

        // Only the last chunk's pad byte may be missing.
        const auto bodyStart = position + chunkHeaderSize;
        if (size < 0 || size > fileSize - bodyStart)
            return false;

        visit (type, bodyStart, size);
        position = bodyStart + size + (size & 1);
    }

    return true;
}

bool aiffChunksFitFile (juce::InputStream& input, juce::int64 fileSize)
{
    const auto formSize = input.readIntBigEndian();
    const auto formType = input.readInt();
    if (formType != chunkName ("AIFF") && formType != chunkName ("AIFC"))
        return true;

    const auto end = juce::jmin ((juce::int64) 8 + formSize, fileSize);

    for (juce::int64 position = 12; position < end;)
    {
        if (position + chunkHeaderSize > fileSize)
            return true;

        input.setPosition (position);
        const auto type = input.readInt();
        const auto size = (juce::int64) (juce::uint32) input.readIntBigEndian();

        const auto bodyStart = position + chunkHeaderSize;
        const auto bodyEnd = bodyStart + size;
        if (bodyEnd > fileSize)
            return false;

        if ((type == chunkName ("MARK") || type == chunkName ("COMT")) &&
            !entriesFitChunk (input, bodyStart, bodyEnd, type == chunkName ("COMT")))
            return false;

        // The reader aligns chunks to even offsets in the file.
        position = bodyEnd + (bodyEnd & 1);
    }

    return true;
}
} // namespace

bool ChunkCheck::chunksFitFile (juce::InputStream& input)
{
    const auto fileSize = input.getTotalLength();
    input.setPosition (0);

    const auto container = input.readInt();

    if (container == chunkName ("RIFF") || container == chunkName ("RF64"))
        return visitWavChunks (input, container == chunkName ("RF64"), fileSize, [] (auto...) {});

    if (container == chunkName ("FORM"))
        return aiffChunksFitFile (input, fileSize);

    return true;
}

int ChunkCheck::wavChannelCount (juce::InputStream& input)
{
    const auto fileSize = input.getTotalLength();
    input.setPosition (0);

    const auto container = input.readInt();
    if (container != chunkName ("RIFF") && container != chunkName ("RF64"))
        return 0;

    // The reader reads every format chunk; the largest count is the one to fear.
    int largest = 0;
    const bool chunksFit = visitWavChunks (input,
                                           container == chunkName ("RF64"),
                                           fileSize,
                                           [&] (juce::int32 type, juce::int64 bodyStart, juce::int64 size)
                                           {
                                               if (type != chunkName ("fmt ") || size < 4)
                                                   return;
                                               input.setPosition (bodyStart + 2);
                                               largest = juce::jmax (largest, (int) (juce::uint16) input.readShort());
                                           });
    return chunksFit ? largest : 0;
}
