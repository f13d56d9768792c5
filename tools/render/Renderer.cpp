#include "render/Renderer.h"

#include "render/ChunkCheck.h"
#include "state/PresetFile.h"

#include <cmath>
#include <filesystem>
#include <memory>

namespace
{
/** FLAC's own default compression level; WAV and AIFF have no quality options. */
constexpr int flacCompressionLevel = 5;

juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

juce::Result unrenderableChannelCount (const juce::File& input, int numChannels)
{
    return juce::Result::fail ("input " + quoted (input) + " has " + juce::String (numChannels) +
                               " channels; only mono and stereo files can be rendered");
}

/** Whether two paths name one file, however they are spelt: through "..",
    links or a different case on a file system that ignores case.
*/
bool isSameFile (const juce::File& a, const juce::File& b)
{
    std::error_code error;
    return std::filesystem::equivalent (std::filesystem::u8path (a.getFullPathName().toRawUTF8()),
                                        std::filesystem::u8path (b.getFullPathName().toRawUTF8()),
                                        error);
}

/** The most sample frames a file of this size can hold. WAV and AIFF keep
    every sample in full; a FLAC frame of at most 65535 samples takes at
    least 8 bytes.
*/
bool isFlac (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == juce::FlacAudioFormat().getFormatName();
}

juce::int64 mostFramesIn (const juce::AudioFormatReader& reader, juce::int64 fileSize)
{
    if (isFlac (reader))
        return fileSize * 65536 / 8;

    const auto bytesPerFrame = juce::jmax (1u, reader.numChannels * reader.bitsPerSample / 8);
    return fileSize / (juce::int64) bytesPerFrame;
}

/** "WAV", "AIFF" or "FLAC". */
juce::String formatName (juce::AudioFormat& format)
{
    return format.getFormatName().upToFirstOccurrenceOf (" ", false, false);
}

juce::String listOfDepths (const juce::Array<int>& depths)
{
    juce::StringArray texts;
    for (auto depth : depths)
        texts.add (juce::String (depth));

    const auto last = texts[texts.size() - 1];
    texts.remove (texts.size() - 1);
    return texts.isEmpty() ? last : texts.joinIntoString (", ") + " or " + last;
}

/** Lends a writer the file's stream: the writer deletes its stream when it
    finishes the file, and the file's stream must outlive it to tell whether
    everything reached the disk.
*/
class BorrowedOutputStream : public juce::OutputStream
{
public:
    explicit BorrowedOutputStream (juce::OutputStream& streamToUse) : stream (streamToUse)
    {
    }

    void flush() override
    {
        stream.flush();
    }

    bool setPosition (juce::int64 newPosition) override
    {
        return stream.setPosition (newPosition);
    }

    juce::int64 getPosition() override
    {
        return stream.getPosition();
    }

    bool write (const void* data, size_t numBytes) override
    {
        return stream.write (data, numBytes);
    }

private:
    juce::OutputStream& stream;
};
} // namespace

Renderer::Renderer (const RenderOptions& optionsToUse) : options (optionsToUse)
{
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
}

juce::Result Renderer::checkSettings()
{
    assignments.clear();

    for (const auto& setting : options.settings)
    {
        ParameterAssignment assignment;
        if (const auto parsed = ParameterAssignment::parse (processor, setting.id, setting.valueText, assignment);
            parsed.failed())
            return parsed;

        assignments.push_back (assignment);
    }

    return juce::Result::ok();
}

juce::Result Renderer::render (const ProgressCallback& progress)
{
    if (const auto checked = checkSettings(); checked.failed())
        return checked;

    std::unique_ptr<juce::AudioFormatReader> reader;
    if (const auto opened = openInput (reader); opened.failed())
        return opened;

    juce::AudioFormat* format = nullptr;
    int bitsPerSample = 0;
    if (const auto chosen = chooseOutputFormat (*reader, format, bitsPerSample); chosen.failed())
        return chosen;

    if (const auto configured = configureProcessor ((int) reader->numChannels, reader->sampleRate); configured.failed())
        return configured;

    return writeOutput (*reader, *format, bitsPerSample, progress);
}

juce::Result Renderer::openInput (std::unique_ptr<juce::AudioFormatReader>& reader)
{
    const auto& input = options.inputFile;

    if (!input.exists())
        return juce::Result::fail ("cannot find input file " + quoted (input));
    if (input.isDirectory())
        return juce::Result::fail ("input " + quoted (input) + " is a folder");

    auto inputStream = std::make_unique<juce::FileInputStream> (input);
    if (inputStream->failedToOpen())
        return juce::Result::fail ("cannot read input " + quoted (input) + ": " +
                                   inputStream->getStatus().getErrorMessage());

    if (!ChunkCheck::chunksFitFile (*inputStream))
        return juce::Result::fail ("input " + quoted (input) + " is damaged: its parts run past its end");

    if (const auto claimed = ChunkCheck::wavChannelCount (*inputStream); claimed > 2)
        return unrenderableChannelCount (input, claimed);

    inputStream->setPosition (0);
    reader.reset (formats.createReaderFor (std::move (inputStream)));
    if (reader == nullptr)
        return juce::Result::fail ("input " + quoted (input) + " is not a WAV, AIFF or FLAC file");

    if (reader->numChannels < 1 || reader->numChannels > 2)
        return unrenderableChannelCount (input, (int) reader->numChannels);

    if (reader->sampleRate < minimumSampleRate || reader->sampleRate > maximumSampleRate)
        return juce::Result::fail ("input " + quoted (input) + " runs at " + juce::String (reader->sampleRate) +
                                   " Hz; the sample rate must be from 22050 to 192000 Hz");

    // The WAV and AIFF readers step through the data a frame at a time, and a
    // header whose sample size leaves a frame no whole byte has them divide
    // by zero (FLAC's reader decodes frames of its own).
    if (!isFlac (*reader) && reader->numChannels * reader->bitsPerSample < 8)
        return juce::Result::fail ("input " + quoted (input) + " is damaged: its samples are " +
                                   juce::String (reader->bitsPerSample) + " bits long");

    // A damaged header can claim more audio than the file holds, and the
    // readers make up silence for the rest, however long it says; an AIFF
    // reader takes a count past 2^31 as a negative length.
    if (reader->lengthInSamples < 0 || reader->lengthInSamples > mostFramesIn (*reader, input.getSize()))
        return juce::Result::fail ("input " + quoted (input) + " is damaged: it claims more audio than it holds");

    return juce::Result::ok();
}

juce::Result
Renderer::chooseOutputFormat (const juce::AudioFormatReader& reader, juce::AudioFormat*& format, int& bitsPerSample)
{
    const auto& output = options.outputFile;

    format = formats.findFormatForFileExtension (output.getFileExtension());
    if (format == nullptr)
        return juce::Result::fail ("output " + quoted (output) + " must end in .wav, .aif, .aiff or .flac");
    if (output.isDirectory())
        return juce::Result::fail ("output " + quoted (output) + " is a folder");
    if (isSameFile (options.inputFile, output))
        return juce::Result::fail ("output " + quoted (output) + " is the input file");
    if (!output.getParentDirectory().isDirectory())
        return juce::Result::fail ("output folder " + quoted (output.getParentDirectory()) + " does not exist");

    const bool asked = options.bitDepth != 0;
    bitsPerSample = asked ? options.bitDepth : (int) reader.bitsPerSample;

    if (const auto depths = format->getPossibleBitDepths(); !depths.contains (bitsPerSample))
        return juce::Result::fail ("output " + quoted (output) + ": " + formatName (*format) + " files hold " +
                                   listOfDepths (depths) + " bits per sample, not " +
                                   (asked ? juce::String (bitsPerSample)
                                          : "the input's " + juce::String (bitsPerSample) + "; choose with --bits"));

    return juce::Result::ok();
}

juce::Result Renderer::configureProcessor (int numChannels, double sampleRate)
{
    if (options.presetNumber != 0)
        processor.loadFactoryPreset (options.presetNumber);

    if (options.presetFile != juce::File())
        if (const auto loaded = PresetFile::load (processor.parameters, options.presetFile); loaded.failed())
            return loaded;

    for (const auto& assignment : assignments)
        assignment.apply();

    processor.softClipEnabled = !options.digital;

    const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);

    processor.setBusesLayout (layout);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);

    // After its first preparation the processor fades in and glides from zero
    // delay to the settings over a second; a host plays that once when the
    // plug-in loads, a render would put it at the start of every file. One
    // block lets the smoothers see their targets, and preparing again starts
    // them there with clear delay lines.
    juce::AudioBuffer<float> silence (numChannels, options.blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    processor.processBlock (silence, midi);
    processor.prepareToPlay (sampleRate, options.blockSize);

    return juce::Result::ok();
}

juce::Result Renderer::writeOutput (juce::AudioFormatReader& reader,
                                    juce::AudioFormat& format,
                                    int bitsPerSample,
                                    const ProgressCallback& progress)
{
    const auto& output = options.outputFile;
    const int numChannels = (int) reader.numChannels;

    const juce::TemporaryFile temporary (output, juce::TemporaryFile::useHiddenFile);
    auto fileStream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (fileStream->failedToOpen())
        return juce::Result::fail ("cannot write in " + quoted (output.getParentDirectory()) + ": " +
                                   fileStream->getStatus().getErrorMessage());

    auto writerStream = std::make_unique<BorrowedOutputStream> (*fileStream);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        writerStream.get(), reader.sampleRate, (unsigned int) numChannels, bitsPerSample, {}, flacCompressionLevel));
    if (writer == nullptr)
        return juce::Result::fail ("cannot write a " + formatName (format) + " file with " +
                                   juce::String (numChannels) + " channels at " + juce::String (reader.sampleRate) +
                                   " Hz and " + juce::String (bitsPerSample) + " bits");
    writerStream.release();

    const auto writeFailure = [&]
    {
        const auto status = fileStream->getStatus();
        return juce::Result::fail ("cannot write " + quoted (output) +
                                   (status.failed() ? ": " + status.getErrorMessage() : juce::String()));
    };

    const auto inputLength = reader.lengthInSamples;
    const auto totalLength = inputLength + (juce::int64) std::llround (options.tailSeconds * reader.sampleRate);

    juce::AudioBuffer<float> buffer (numChannels, options.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < totalLength; position += options.blockSize)
    {
        const int length = (int) juce::jmin ((juce::int64) options.blockSize, totalLength - position);
        const int lengthFromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length, inputLength - position);

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, length);
        block.clear();

        if (lengthFromInput > 0 && !reader.read (&block, 0, lengthFromInput, position, true, true))
            return juce::Result::fail ("cannot read input " + quoted (options.inputFile) + " past sample " +
                                       juce::String (position));

        processor.processBlock (block, midi);

        if (!writer->writeFromAudioSampleBuffer (block, 0, length))
            return writeFailure();

        if (progress != nullptr && !progress ((double) (position + length) / (double) totalLength))
            return juce::Result::fail ("interrupted");
    }

    // Finishing the file writes its header (and FLAC's last frame) through the
    // file's stream, which then has to be flushed and closed before the move.
    writer.reset();
    fileStream->flush();
    if (fileStream->getStatus().failed())
        return writeFailure();
    fileStream.reset();

    if (!temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot move the finished file to " + quoted (output));

    return juce::Result::ok();
}
