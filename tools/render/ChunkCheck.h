#pragma once

#include <juce_core/juce_core.h>

/** Checks the chunks of a WAV or AIFF file before the framework's readers see
    it. Those readers trust every size and count in a file: they allocate what
    a chunk claims and, for AIFF markers and comments, loop as often as a
    count says, reading on past the chunk and the file.
*/
class ChunkCheck
{
public:
    /** False for a WAV or AIFF file with a chunk that runs past the end of the
        file, or with markers or comments that run past their chunk. Any other
        file passes, for the readers to judge. Leaves the stream anywhere.
    */
    static bool chunksFitFile (juce::InputStream& input);

    /** The channel count in the format chunk of a WAV file whose chunks fit
        it, or 0 for any other file. The framework's WAV reader lays out the
        channels a file claims in a time that grows with the square of their
        count, so a damaged header can be refused before that. Leaves the
        stream anywhere.
    */
    static int wavChannelCount (juce::InputStream& input);
};
