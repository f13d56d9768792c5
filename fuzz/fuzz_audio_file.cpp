// Audio files: wendle-render's Renderer reading arbitrary bytes as its input
// (WAV, AIFF or FLAC, whichever the framework's readers recognise).

#include "StateChecks.h"
#include "render/ChunkCheck.h"
#include "render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
juce::File workFolder;

/** The output's bound with the "Analog" soft clip on and "Sheen" off, as a
    render with default settings has them: (e + 1) / (e - 1), rounded up.
*/
constexpr float softClipBound = 2.1640f;

/** Inputs louder than this may overflow inside the voices; every real file is
    far below it, and the output of those is not judged.
*/
constexpr float loudestJudgedInput = 1.0e6f;

/** Inputs claiming more sample frames than this are not rendered in full. */
constexpr juce::int64 longestFullRender = 1 << 16;

/** The renderer's formats, in its order. */
std::unique_ptr<juce::AudioFormatManager> formats;

/** One renderer for the whole run: every input has the same options, and a
    render prepares its processor afresh for the file (twice, with a block of
    silence between), which leaves it as a new one would be; building one per
    input allocated and cleared its five-second delay lines once more each time.
*/
std::unique_ptr<Renderer> renderer;

RenderOptions renderOptions()
{
    RenderOptions options;
    options.inputFile = workFolder.getChildFile ("input");
    options.outputFile = workFolder.getChildFile ("output.wav");
    options.tailSeconds = 0.0;
    options.bitDepth = 32;
    return options;
}

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    // By content, as the renderer reads it: the input has no file extension.
    return std::unique_ptr<juce::AudioFormatReader> (
        formats->createReaderFor (std::make_unique<juce::FileInputStream> (file)));
}

/** Whether the renderer's own checks of its chunks and channels, made before
    the framework's readers see a file, let it through.
*/
bool passesRendererChecks (const juce::File& file)
{
    juce::FileInputStream stream (file);
    return stream.openedOk() && ChunkCheck::chunksFitFile (stream) && ChunkCheck::wavChannelCount (stream) <= 2;
}

/** Whether every sample is finite and no louder than the given level. */
bool allSamplesWithin (juce::AudioFormatReader& reader, float level)
{
    constexpr int blockSize = 4096;
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, blockSize);

    // A damaged FLAC file can have the reader take its header in again part
    // way, and with it another length.
    const auto numFrames = reader.lengthInSamples;

    for (juce::int64 position = 0; position < numFrames; position += blockSize)
    {
        const auto length = (int) juce::jmin ((juce::int64) blockSize, numFrames - position);
        buffer.clear();
        reader.read (&buffer, 0, length, position, true, true);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            if (!std::all_of (samples, samples + length, [level] (float sample) { return std::abs (sample) <= level; }))
                return false;
        }
    }

    return true;
}

/** Deletes the input and the output and checks that nothing else was left,
    hidden temporary files included.
*/
void removeFiles (const RenderOptions& options)
{
    options.inputFile.deleteFile();
    options.outputFile.deleteFile();
    StateChecks::require (workFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0,
                          "a render leaves no file but its output behind");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    StateChecks::initialiseFramework();

    // Every input is written to a file, rendered to another and both are read
    // back: in a folder in memory, where the system has one, none of it waits
    // for a disk.
    const juce::File memoryFolder ("/dev/shm");
    const auto parent =
        memoryFolder.isDirectory() ? memoryFolder : juce::File::getSpecialLocation (juce::File::tempDirectory);
    workFolder = parent.getNonexistentChildFile ("wendle-fuzz-audio-file", "", false);
    StateChecks::require (workFolder.createDirectory().wasOk(), "a working folder");

    formats = std::make_unique<juce::AudioFormatManager>();
    formats->registerFormat (new juce::WavAudioFormat(), true);
    formats->registerFormat (new juce::AiffAudioFormat(), false);
    formats->registerFormat (new juce::FlacAudioFormat(), false);
    renderer = std::make_unique<Renderer> (renderOptions());

    std::atexit (
        []
        {
            renderer.reset();
            formats.reset();
            workFolder.deleteRecursively();
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    using StateChecks::require;

    const auto options = renderOptions();
    require (options.inputFile.replaceWithData (data, size), "the input is written to a file");

    // A long render only repeats what a short one does, block after block;
    // stopping it after its first block keeps the fuzzer quick.
    // Only inputs that pass the renderer's own checks may reach the framework's readers.
    const auto claimed = passesRendererChecks (options.inputFile) ? openReader (options.inputFile) : nullptr;
    const bool stopAfterFirstBlock = claimed != nullptr && claimed->lengthInSamples > longestFullRender;

    const auto rendered = renderer->render ([stopAfterFirstBlock] (double) { return !stopAfterFirstBlock; });

    if (rendered.failed())
    {
        require (!options.outputFile.exists(), "a failed render leaves no output");
        removeFiles (options);
        return 0;
    }

    const auto input = openReader (options.inputFile);
    const auto output = openReader (options.outputFile);
    require (input != nullptr, "a rendered input is readable");
    require (output != nullptr, "a render's output is a readable file");
    require (output->numChannels == input->numChannels, "the output has the input's channels");
    require (std::abs (output->sampleRate - input->sampleRate) < 1.0, "the output has the input's sample rate");
    require (output->lengthInSamples == input->lengthInSamples, "the output is as long as the input");

    if (allSamplesWithin (*input, loudestJudgedInput))
        require (allSamplesWithin (*output, softClipBound), "the output is finite and within the soft clip's bound");

    removeFiles (options);
    return 0;
}
