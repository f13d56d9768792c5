/*
 * Runs the built render tool as a child process, as a user would, and checks it from outside. A
 * bad invocation must fail with one stderr line and the right exit code, and must leave the test
 * folder as it was. A good invocation must write audio that matches the processor run in-process.
 * processInProcess repeats the tool's order of steps: configure, prepare, process one block of
 * silence, prepare again, then process the input followed by the tail's silence. Its result can
 * then be compared sample by sample. Each test works in a scratch folder that SetUp creates and
 * TearDown deletes.
 */
#include "ProcessorTestHelpers.h"
#include "ScratchFolder.h"
#include "render/RenderOptions.h"
#include "state/PresetFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#if !JUCE_WINDOWS
#include <unistd.h>
#endif

// Runs the built wendle-render as a user would and compares what it writes with
// the processor's own output for the same settings.

namespace
{
using Channels = std::vector<std::vector<float>>;

// An unreadable file yields no channels, rate 0 and 0 bits.
struct AudioFile
{
    Channels channels;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
};

juce::AudioFormatManager& audioFormats()
{
    // Function-local static shared by the writer and the reader; formats are registered only on
    // the first call.
    static juce::AudioFormatManager formats;
    if (formats.getNumKnownFormats() == 0)
        formats.registerBasicFormats();
    return formats;
}

void writeAudio (const juce::File& file, const Channels& channels, double sampleRate, int bitsPerSample)
{
    // The format is chosen from the extension, so .wav, .aif, .aiff and .flac each get their own
    // writer.
    auto* format = audioFormats().findFormatForFileExtension (file.getFileExtension());
    ASSERT_NE (format, nullptr);

    // Deleted first because FileOutputStream appends to an existing file; deleteFile also succeeds
    // when there is no file.
    ASSERT_TRUE (file.deleteFile());
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels.size(), bitsPerSample, {}, 0));
    ASSERT_NE (writer, nullptr);
    // createWriterFor takes ownership of the stream only when it succeeds, so the stream is
    // released only after the writer exists.
    stream.release();

    // Sized from the first channel, so all channels are expected to have its length.
    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());
    for (size_t channel = 0; channel < channels.size(); ++channel)
        buffer.copyFrom ((int) channel, 0, channels[channel].data(), (int) channels[channel].size());
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

AudioFile readAudio (const juce::File& file)
{
    const std::unique_ptr<juce::AudioFormatReader> reader (audioFormats().createReaderFor (file));
    // A file that cannot be read gives an empty AudioFile; maximumDifference then reports infinity
    // instead of the test crashing.
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Reads the whole file from its first sample into the buffer.
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

    AudioFile audio { {}, reader->sampleRate, (int) reader->bitsPerSample };
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        audio.channels.emplace_back (buffer.getReadPointer (channel),
                                     buffer.getReadPointer (channel) + buffer.getNumSamples());
    return audio;
}

Channels testChannels (int numChannels, int numSamples, double sampleRate)
{
    Channels channels;
    for (int channel = 0; channel < numChannels; ++channel)
        channels.push_back (testSignal (numSamples, sampleRate, (unsigned) channel + 1));
    return channels;
}

/** What the tool should write: the processor configured, prepared and settled
    as the tool does it, fed the input and then the tail's silence.
*/
Channels processInProcess (const Channels& input,
                           double sampleRate,
                           int blockSize,
                           int tailSamples,
                           const std::function<void (WendleAudioProcessor&)>& configure)
{
    WendleAudioProcessor processor;
    // Settings go in before prepareProcessor, as the tool applies them before preparing.
    configure (processor);
    prepareProcessor (processor, (int) input.size(), sampleRate, blockSize);

    juce::AudioBuffer<float> silence ((int) input.size(), blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    // One block of silence followed by a second prepareToPlay repeats the tool's settling; the
    // bit-for-bit test depends on this exact sequence.
    processor.processBlock (silence, midi);
    processor.prepareToPlay (sampleRate, blockSize);

    // Each channel is padded with tailSamples zeros, e.g. 0.5 s at 48000 Hz adds 24000.
    auto padded = input;
    for (auto& channel : padded)
        channel.resize (channel.size() + (size_t) tailSamples, 0.0f);

    return processSignal (processor, padded, blockSize);
}

struct Run
{
    int exitCode;
    juce::String errorOutput;
};

/** Runs a command and collects its exit code and what it wrote to stderr. */
Run runCommand (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (!process.start (command, juce::ChildProcess::wantStdErr))
        return { -1, "could not start " + command[0] };

    // All of stderr is read before the wait; the wait is capped at 60 seconds.
    const auto errorOutput = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), errorOutput };
}

Run runRender (const juce::StringArray& arguments)
{
    // The path comes from the WENDLE_RENDER_PATH definition, so the test runs the built
    // executable; the arguments follow it.
    juce::StringArray command { WENDLE_RENDER_PATH };
    command.addArray (arguments);
    return runCommand (command);
}

/** Largest difference between two sets of channels; infinite when their shapes differ. */
float maximumDifference (const Channels& a, const Channels& b)
{
    // A different channel count or length gives infinity, so both the equality check and the
    // tolerance check fail.
    if (a.size() != b.size())
        return std::numeric_limits<float>::infinity();

    float maximum = 0.0f;
    for (size_t channel = 0; channel < a.size(); ++channel)
    {
        if (a[channel].size() != b[channel].size())
            return std::numeric_limits<float>::infinity();

        for (size_t i = 0; i < a[channel].size(); ++i)
            maximum = std::max (maximum, std::abs (a[channel][i] - b[channel][i]));
    }
    return maximum;
}

class RenderToolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = scratchFolderPath ("WendleRenderToolTest");
        // Asserting in SetUp stops the test if the scratch folder cannot be made.
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override
    {
        // Removes whatever the test or the tool left behind, including outputs and subfolders.
        folder.deleteRecursively();
    }

    juce::String path (const juce::String& name) const
    {
        return folder.getChildFile (name).getFullPathName();
    }

    /** The names of everything in the test folder, hidden files included. */
    juce::StringArray folderContents() const
    {
        juce::StringArray names;
        // Recursive, so entries inside sub/ are listed too; relative paths make two listings
        // comparable.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getRelativePathFrom (folder));
        // Case-sensitive sort, so two listings of the same folder compare equal as arrays.
        names.sort (false);
        return names;
    }

    juce::File folder;
};

TEST_F (RenderToolTest, BadInvocationsFailWithOneLineAndLeaveNothingBehind)
{
    // The cases expect 1 for problems with files and 2 for bad command lines.
    constexpr int fileError = 1;
    constexpr int usageError = 2;

    const auto input = folder.getChildFile ("in.wav");
    // in.wav is the only input that passes every check; each other file fails one of them.
    writeAudio (input, testChannels (2, 4410, 44100.0), 44100.0, 16);
    writeAudio (folder.getChildFile ("float.wav"), testChannels (2, 4410, 44100.0), 44100.0, 32);
    writeAudio (folder.getChildFile ("six.wav"), testChannels (6, 800, 48000.0), 48000.0, 16);
    writeAudio (folder.getChildFile ("slow.wav"), testChannels (1, 800, 16000.0), 16000.0, 16);
    writeAudio (folder.getChildFile ("fast.wav"), testChannels (1, 800, 384000.0), 384000.0, 16);
    ASSERT_TRUE (folder.getChildFile ("text.wav").replaceWithText ("not audio at all"));
    {
        juce::MemoryBlock wav;
        ASSERT_TRUE (input.loadFileAsData (wav));
        // Half of a valid WAV, so its header promises more data than follows it.
        ASSERT_TRUE (folder.getChildFile ("cut.wav").replaceWithData (wav.getData(), wav.getSize() / 2));

        // An AIFF file with a comment chunk of two bytes that counts 65535
        // comments, which the reader would go on reading past the file's end.
        const auto aiff = folder.getChildFile ("comments.aiff");
        writeAudio (aiff, testChannels (2, 4410, 44100.0), 44100.0, 16);
        juce::MemoryBlock form;
        ASSERT_TRUE (aiff.loadFileAsData (form));
        juce::MemoryOutputStream patched;
        patched.write ("FORM", 4);
        // New FORM size = old size field (file size minus the 8-byte FORM header) plus the 10
        // inserted bytes: 4 for COMT, 4 for its size and 2 for its body.
        patched.writeIntBigEndian ((int) form.getSize() - 8 + 10);
        patched.write ("AIFFCOMT", 8);
        patched.writeIntBigEndian (2);
        patched.writeShortBigEndian ((short) 0xffff);
        // Skips the original FORM, size and AIFF (12 bytes), because FORM, the new size and AIFF
        // were already written.
        patched.write (static_cast<const char*> (form.getData()) + 12, form.getSize() - 12);
        ASSERT_TRUE (aiff.replaceWithData (patched.getData(), patched.getDataSize()));

        // An AIFF file claiming 2^31 + 441 sample frames, which the reader
        // takes for a negative number.
        const auto huge = folder.getChildFile ("huge.aiff");
        writeAudio (huge, testChannels (2, 4410, 44100.0), 44100.0, 16);
        juce::MemoryBlock hugeData;
        ASSERT_TRUE (huge.loadFileAsData (hugeData));
        auto* hugeBytes = static_cast<char*> (hugeData.getData());
        // +10 skips the chunk ID, its 4-byte size and the 2-byte channel count, reaching the
        // 4-byte frame count.
        auto* frameCount = std::search (hugeBytes, hugeBytes + hugeData.getSize(), "COMM", "COMM" + 4) + 10;
        std::memcpy (frameCount, "\x80\x00\x01\xb9", 4);
        ASSERT_TRUE (huge.replaceWithData (hugeData.getData(), hugeData.getSize()));

        // An AIFF file whose samples are 0 bits long and whose sound chunk is
        // missing: the reader keeps the frame count and divides by the frame's
        // size in bytes.
        const auto noBits = folder.getChildFile ("no-bits.aiff");
        writeAudio (noBits, testChannels (2, 441, 44100.0), 44100.0, 16);
        juce::MemoryBlock noBitsData;
        ASSERT_TRUE (noBits.loadFileAsData (noBitsData));
        auto* noBitsBytes = static_cast<char*> (noBitsData.getData());
        auto* noBitsEnd = noBitsBytes + noBitsData.getSize();
        // At +14, past the channel count and the frame count, lies the 2-byte sample size, which
        // is zeroed. Renaming SSND to XSND hides the sound chunk.
        std::memset (std::search (noBitsBytes, noBitsEnd, "COMM", "COMM" + 4) + 14, 0, 2);
        std::memcpy (std::search (noBitsBytes, noBitsEnd, "SSND", "SSND" + 4), "XSND", 4);
        ASSERT_TRUE (noBits.replaceWithData (noBitsData.getData(), noBitsData.getSize()));

        // A six-channel WAV file whose format chunk claims 65535 channels.
        const auto many = folder.getChildFile ("many.wav");
        juce::MemoryBlock manyData;
        ASSERT_TRUE (folder.getChildFile ("six.wav").loadFileAsData (manyData));
        auto* manyBytes = static_cast<char*> (manyData.getData());
        // +10 skips the chunk ID, its size and the 2-byte format tag, reaching the 2-byte channel
        // count.
        std::memset (std::search (manyBytes, manyBytes + manyData.getSize(), "fmt ", "fmt " + 4) + 10, 0xff, 2);
        ASSERT_TRUE (many.replaceWithData (manyData.getData(), manyData.getSize()));

        // A FLAC file whose header claims 2^32 - 1 samples (the low 32 of its 36 bits).
        const auto flac = folder.getChildFile ("long.flac");
        writeAudio (flac, testChannels (2, 4410, 44100.0), 44100.0, 16);
        juce::MemoryBlock data;
        ASSERT_TRUE (flac.loadFileAsData (data));
        // With STREAMINFO first, the 4-byte marker and 4-byte block header put it at offset 8. Its
        // 8-byte field holding rate, channels, depth and total samples starts at 18, so bytes 22
        // to 25 hold the low 32 bits of the total.
        std::memset (static_cast<char*> (data.getData()) + 22, 0xff, 4);
        ASSERT_TRUE (flac.replaceWithData (data.getData(), data.getSize()));
    }
    // Zero bytes with a FLAC extension.
    ASSERT_TRUE (folder.getChildFile ("empty.flac").create().wasOk());
    ASSERT_TRUE (folder.getChildFile ("garbage-preset").replaceWithText ("no preset"));
    // A folder carrying an output file's name, for the "is a folder" case.
    ASSERT_TRUE (folder.getChildFile ("sub/out.wav").createDirectory().wasOk());
#if !JUCE_WINDOWS
    ASSERT_TRUE (input.createSymbolicLink (folder.getChildFile ("link.wav"), false));
    // A hard link gives in.wav a second name, which only a check of file identity, not of path
    // text, can catch; link returns 0 on success.
    ASSERT_EQ (::link (input.getFullPathName().toRawUTF8(), path ("hard.wav").toRawUTF8()), 0);
#endif

    struct Case
    {
        std::vector<juce::String> arguments; // "@" stands for the test folder
        int exitCode;
        const char* message;
    };

    // Messages are matched as substrings, so some cases give only the start of a longer message.
    const Case cases[] = {
        { {}, usageError, "expected an input and an output file, got 0" },
        { { "@/in.wav" }, usageError, "expected an input and an output file, got 1" },
        { { "@/in.wav", "@/out.wav", "@/third.wav" }, usageError, "got 3" },
        { { "@/in.wav", "@/out.wav", "--frob" }, usageError, "unknown option --frob" },
        { { "@/in.wav", "@/out.wav", "-x" }, usageError, "unknown option -x" },
        { { "@/in.wav", "@/out.wav", "--tail" }, usageError, "option --tail needs a value" },
        { { "@/in.wav", "@/out.wav", "--tail", "abc" },
          usageError,
          "--tail needs seconds from 0 to 3600, got \"abc\"" },
        { { "@/in.wav", "@/out.wav", "--tail=-1" }, usageError, "--tail needs seconds" },
        { { "@/in.wav", "@/out.wav", "--tail", "3601" }, usageError, "--tail needs seconds" },
        { { "@/in.wav", "@/out.wav", "--block", "0" },
          usageError,
          "--block needs a number of samples from 1 to 65536" },
        { { "@/in.wav", "@/out.wav", "--block", "2.5" }, usageError, "--block needs" },
        { { "@/in.wav", "@/out.wav", "--bits", "12" }, usageError, "--bits needs 8, 16, 24 or 32, got \"12\"" },
        { { "@/in.wav", "@/out.wav", "--digital=yes" }, usageError, "option --digital takes no value" },
        { { "@/in.wav", "@/out.wav", "--set", "depth" }, usageError, "--set needs ID=VALUE, got \"depth\"" },
        { { "@/in.wav", "@/out.wav", "--set", "=3" }, usageError, "--set needs ID=VALUE" },
        { { "@/in.wav", "@/out.wav", "--set", "depth=" }, usageError, "--set needs ID=VALUE" },
        { { "@/in.wav", "@/out.wav", "--set", "dpth=3" },
          usageError,
          "unknown parameter \"dpth\"; the parameters are mix, feed, depth" },
        { { "@/in.wav", "@/out.wav", "--set", "depth=12" },
          usageError,
          "depth must be a number from 0 to 10, got \"12\"" },
        { { "@/in.wav", "@/out.wav", "--set", "trim=-12.5" }, usageError, "trim must be a number from -12 to 12" },
        { { "@/in.wav", "@/out.wav", "--set", "depth=4.5ms" }, usageError, "depth must be a number" },
        { { "@/in.wav", "@/out.wav", "--set", "mix=nan" }, usageError, "mix must be a number" },
        { { "@/in.wav", "@/out.wav", "--set", "waveshape=Square" },
          usageError,
          "waveshape must be one of Sine, Triangle, Random (or 0 to 2), got \"Square\"" },
        { { "@/in.wav", "@/out.wav", "--set", "time=3" }, usageError, "time must be one of Short, Medium, Long" },
        { { "@/in.wav", "@/out.wav", "--set", "onoff=maybe" }, usageError, "onoff must be on or off (or 1, 0)" },
        { { "@/in.wav", "@/out.wav", "--preset", "Nope" }, usageError, "unknown factory preset \"Nope\"" },
        { { "@/in.wav", "@/out.wav", "--preset", "11" }, usageError, "unknown factory preset \"11\"" },
        { { "@/in.wav", "@/out.wav", "--preset", "0" }, usageError, "unknown factory preset \"0\"" },
        { { "@/in.wav", "@/out.wav", "--preset", "1", "--preset-file", "@/garbage-preset" },
          usageError,
          "--preset and --preset-file cannot be combined" },
        { { "@/missing.wav", "@/out.wav" }, fileError, "cannot find input file" },
        { { "@/sub", "@/out.wav" }, fileError, "is a folder" },
        { { "@/text.wav", "@/out.wav" }, fileError, "is not a WAV, AIFF or FLAC file" },
        { { "@/empty.flac", "@/out.wav" }, fileError, "is not a WAV, AIFF or FLAC file" },
        { { "@/six.wav", "@/out.wav" }, fileError, "has 6 channels; only mono and stereo files can be rendered" },
        { { "@/many.wav", "@/out.wav" }, fileError, "has 65535 channels; only mono and stereo files can be rendered" },
        { { "@/cut.wav", "@/out.wav" }, fileError, "is damaged: its parts run past its end" },
        { { "@/comments.aiff", "@/out.wav" }, fileError, "is damaged: its parts run past its end" },
        { { "@/long.flac", "@/out.wav" }, fileError, "is damaged: it claims more audio than it holds" },
        { { "@/huge.aiff", "@/out.wav" }, fileError, "is damaged: it claims more audio than it holds" },
        { { "@/no-bits.aiff", "@/out.wav" }, fileError, "is damaged: its samples are 0 bits long" },
        { { "@/slow.wav", "@/out.wav" },
          fileError,
          "runs at 16000 Hz; the sample rate must be from 22050 to 192000 Hz" },
        { { "@/fast.wav", "@/out.wav" }, fileError, "runs at 384000 Hz" },
        { { "@/in.wav", "@/out.mp3" }, fileError, "must end in .wav, .aif, .aiff or .flac" },
        { { "@/in.wav", "@/out" }, fileError, "must end in" },
        { { "@/in.wav", "@/in.wav" }, fileError, "is the input file" },
        { { "@/in.wav", "@/./in.wav" }, fileError, "is the input file" },
        { { "@/in.wav", "@/sub/../in.wav" }, fileError, "is the input file" },
        { { "@/in.wav", "@//in.wav" }, fileError, "is the input file" },
#if !JUCE_WINDOWS
        { { "@/in.wav", "@/link.wav" }, fileError, "is the input file" },
        { { "@/link.wav", "@/in.wav" }, fileError, "is the input file" },
        { { "@/in.wav", "@/hard.wav" }, fileError, "is the input file" },
#endif
        { { "@/in.wav", "@/sub/out.wav" }, fileError, "is a folder" },
        { { "@/in.wav", "@/missing/out.wav" }, fileError, "output folder" },
#if JUCE_LINUX
        { { "@/in.wav", "/proc/out.wav" }, fileError, "cannot write in \"/proc\"" },
#endif
        { { "@/float.wav", "@/out.flac" },
          fileError,
          "FLAC files hold 16 or 24 bits per sample, not the input's 32; choose with --bits" },
        { { "@/in.wav", "@/out.aiff", "--bits", "32" },
          fileError,
          "AIFF files hold 8, 16 or 24 bits per sample, not 32" },
        { { "@/in.wav", "@/out.wav", "--preset-file", "@/missing-preset" },
          fileError,
          "could not be loaded. There is no such file." },
        { { "@/in.wav", "@/out.wav", "--preset-file", "@/garbage-preset" }, fileError, "could not be loaded" },
    };

    const auto contentsBefore = folderContents();
    juce::MemoryBlock inputBefore;
    ASSERT_TRUE (input.loadFileAsData (inputBefore));

    for (const auto& c : cases)
    {
        juce::StringArray arguments;
        for (const auto& argument : c.arguments)
            arguments.add (argument.replace ("@", folder.getFullPathName()));
        SCOPED_TRACE (arguments.joinIntoString (" "));

        const auto run = runRender (arguments);

        EXPECT_EQ (run.exitCode, c.exitCode);
        // Every failure message starts with the tool's name and a colon.
        EXPECT_TRUE (run.errorOutput.startsWith ("wendle-render: ")) << run.errorOutput;
        EXPECT_TRUE (run.errorOutput.contains (c.message)) << run.errorOutput;
        // The only newline must be the last character, i.e. exactly one line. An empty output
        // would pass this check (-1 equals -1) but fails the prefix check above.
        EXPECT_EQ (run.errorOutput.indexOfChar ('\n'), run.errorOutput.length() - 1) << run.errorOutput;

        // Neither the listing nor the input's bytes may change, so no partial or temporary file
        // may survive a refusal.
        EXPECT_EQ (folderContents(), contentsBefore);
        juce::MemoryBlock inputAfter;
        // The result is unchecked; a failed load leaves inputAfter empty, and the comparison below
        // fails.
        input.loadFileAsData (inputAfter);
        EXPECT_TRUE (inputAfter == inputBefore);
    }
}

TEST_F (RenderToolTest, RenderEqualsTheProcessorsOutputBitForBit)
{
    // Saved from a processor's parameter state, so the second case can load it and compare against
    // the same values set directly.
    const auto presetFile = folder.getChildFile ("my preset");
    {
        WendleAudioProcessor saved;
        setParameter (saved, "mix", 80.0f);
        setParameter (saved, "feed", 40.0f);
        setParameter (saved, "depth", 6.5f);
        setParameter (saved, "freq", 2.2f);
        setParameter (saved, "phase", 90.0f);
        setParameter (saved, "lfomix", 30.0f);
        setParameter (saved, "waveshape", 1.0f);
        setParameter (saved, "time", 1.0f);
        setParameter (saved, "sheen", 1.0f);
        ASSERT_TRUE (PresetFile::save (saved.parameters, presetFile).wasOk());
    }

    struct Case
    {
        const char* name;
        int numChannels;
        double sampleRate;
        juce::StringArray options;
        int blockSize;
        double tailSeconds;
        std::function<void (WendleAudioProcessor&)> configure;
    };

    const Case cases[] = {
        { "factory preset by name, settings, digital, feedback tail",
          2,
          48000.0,
          { "--preset",
            "vintage VIBE",
            "--set",
            "depth=4.5",
            "--set=feed=70",
            "--set",
            "waveshape=random",
            "--digital",
            "--tail",
            "0.5",
            "--block",
            "300" },
          300,
          0.5,
          [] (WendleAudioProcessor& processor)
          {
              // "vintage VIBE" is expected to name factory preset 9, and --digital turns soft
              // clipping off.
              processor.loadFactoryPreset (9);
              setParameter (processor, "depth", 4.5f);
              setParameter (processor, "feed", 70.0f);
              setParameter (processor, "waveshape", 2.0f);
              processor.softClipEnabled = false;
          } },
        { "preset file, then a setting, default tail and block",
          2,
          44100.0,
          { "--preset-file", presetFile.getFullPathName(), "--set", "trim=-2" },
          512,
          2.0,
          [] (WendleAudioProcessor& processor)
          {
              // The saved values are repeated here, and trim comes last: --set applies on top of
              // the preset file.
              setParameter (processor, "mix", 80.0f);
              setParameter (processor, "feed", 40.0f);
              setParameter (processor, "depth", 6.5f);
              setParameter (processor, "freq", 2.2f);
              setParameter (processor, "phase", 90.0f);
              setParameter (processor, "lfomix", 30.0f);
              setParameter (processor, "waveshape", 1.0f);
              setParameter (processor, "time", 1.0f);
              setParameter (processor, "sheen", 1.0f);
              setParameter (processor, "trim", -2.0f);
          } },
        { "mono, factory preset by number, later setting wins",
          1,
          96000.0,
          { "--preset", "7", "--set", "mix=10", "--set", "MIX=33.333", "--tail", "0.1", "--block", "64" },
          64,
          0.1,
          [] (WendleAudioProcessor& processor)
          {
              processor.loadFactoryPreset (7);
              // Of the two mix settings the later one wins, and 33.333 lands at 33.33.
              setParameter (processor, "mix", 33.33f);
          } },
        { "bypassed",
          2,
          22050.0,
          { "--set", "onoff=off", "--tail", "0.01" },
          512,
          0.01,
          [] (WendleAudioProcessor& processor) { setParameter (processor, "onoff", 0.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 1.3 seconds of signal, e.g. 62400 samples at 48000 Hz.
        const auto input = testChannels (c.numChannels, (int) (1.3 * c.sampleRate), c.sampleRate);
        const auto inputFile = folder.getChildFile ("in.wav");
        const auto outputFile = folder.getChildFile ("out.wav");
        // A 32-bit input gives a 32-bit output when --bits is absent, which the exact comparison
        // below needs.
        writeAudio (inputFile, input, c.sampleRate, 32);

        juce::StringArray arguments { inputFile.getFullPathName(), outputFile.getFullPathName() };
        arguments.addArray (c.options);
        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.errorOutput;
        // A successful render writes nothing to stderr.
        EXPECT_EQ (run.errorOutput, "");

        const auto output = readAudio (outputFile);
        EXPECT_EQ (output.sampleRate, c.sampleRate);
        EXPECT_EQ (output.bitsPerSample, 32);

        // The tail is rounded to the nearest sample, e.g. 0.1 s at 96000 Hz is 9600.
        const auto tailSamples = (int) std::lround (c.tailSeconds * c.sampleRate);
        const auto expected = processInProcess (input, c.sampleRate, c.blockSize, tailSamples, c.configure);
        // Lengths must match too, since a different shape gives infinity.
        EXPECT_EQ (maximumDifference (output.channels, expected), 0.0f);
    }
}

TEST_F (RenderToolTest, QuantisedFormatsKeepChannelsRateAndDepthUnlessAsked)
{
    struct Case
    {
        const char* inputName;
        int inputBits;
        int numChannels;
        double sampleRate;
        const char* outputName;
        juce::StringArray options;
        int expectedBits;
    };

    // Without --bits the output keeps the input's depth, channels and rate; .aif and .aiff are
    // both AIFF.
    const Case cases[] = {
        { "in.aiff", 24, 2, 96000.0, "out.aiff", {}, 24 },
        { "in.wav", 24, 1, 44100.0, "out.flac", {}, 24 },
        { "in.flac", 16, 1, 22050.0, "out.wav", {}, 16 },
        { "in.flac", 24, 2, 192000.0, "out.aif", {}, 24 },
        { "in.wav", 32, 2, 48000.0, "out.wav", { "--bits", "16" }, 16 },
        { "in.wav", 16, 2, 32000.0, "out.flac", { "--bits=24" }, 24 },
        { "in.aif", 8, 1, 88200.0, "out.wav", { "--bits", "32" }, 32 },
    };

    constexpr double tailSeconds = 0.05;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inputName) + " " + juce::String (c.inputBits) + " bits -> " + c.outputName);
        const auto inputFile = folder.getChildFile (c.inputName);
        const auto outputFile = folder.getChildFile (c.outputName);
        writeAudio (inputFile,
                    testChannels (c.numChannels, (int) (0.3 * c.sampleRate), c.sampleRate),
                    c.sampleRate,
                    c.inputBits);

        // "0.05" here must match tailSeconds, which sizes the expected tail.
        juce::StringArray arguments { inputFile.getFullPathName(), outputFile.getFullPathName(), "--tail", "0.05" };
        arguments.addArray (c.options);
        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.errorOutput;

        const auto output = readAudio (outputFile);
        EXPECT_EQ ((int) output.channels.size(), c.numChannels);
        EXPECT_EQ (output.sampleRate, c.sampleRate);
        EXPECT_EQ (output.bitsPerSample, c.expectedBits);

        // The processor hears the input as the file holds it; the output may
        // differ from the processor's by its quantisation.
        const auto decodedInput = readAudio (inputFile).channels;
        const auto expected = processInProcess (decodedInput,
                                                c.sampleRate,
                                                RenderOptions::defaultBlockSize,
                                                (int) std::lround (tailSeconds * c.sampleRate),
                                                [] (WendleAudioProcessor&) {});
        // Two quantisation steps, e.g. 2 / 32768, about 6.1e-5, at 16 bits; a 32-bit output must
        // match exactly.
        const float tolerance = c.expectedBits == 32 ? 0.0f : 2.0f / (float) (1 << (c.expectedBits - 1));
        EXPECT_LE (maximumDifference (output.channels, expected), tolerance);

        // Removed so that each case starts without an earlier output in the folder.
        outputFile.deleteFile();
    }
}

TEST_F (RenderToolTest, TailLengthIsHonoured)
{
    constexpr double sampleRate = 48000.0;
    constexpr int inputLength = 1000;

    struct Case
    {
        juce::StringArray options;
        int tailSamples;
    };

    const Case cases[] = {
        { {}, 96000 }, // the default, two seconds
        { { "--tail", "0" }, 0 },
        { { "--tail=0.25" }, 12000 },
        { { "--tail", "1e-3", "--block", "7" }, 48 },
    };

    const auto inputFile = folder.getChildFile ("in.wav");
    const auto outputFile = folder.getChildFile ("out.wav");
    writeAudio (inputFile, testChannels (2, inputLength, sampleRate), sampleRate, 16);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        // High feedback keeps output going past the input, yet the length must still stop at input
        // plus tail.
        juce::StringArray arguments { inputFile.getFullPathName(), outputFile.getFullPathName(), "--set", "feed=90" };
        arguments.addArray (c.options);
        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.errorOutput;

        const auto output = readAudio (outputFile);
        ASSERT_EQ (output.channels.size(), 2u);
        EXPECT_EQ ((int) output.channels[0].size(), inputLength + c.tailSamples);
    }
}

TEST_F (RenderToolTest, RenderStartsWithTheSettingsInPlace)
{
    // A plain 5 ms delay at 48 kHz is 240 samples: one voice plus half of
    // another gives 1.5 times the input, delayed, from the very first samples,
    // with no fade-in and no glide of the delay.
    constexpr double sampleRate = 48000.0;
    constexpr int delaySamples = 240;
    // 0.1 s of stereo signal, 4800 samples.
    const auto input = testChannels (2, 4800, sampleRate);
    const auto inputFile = folder.getChildFile ("in.wav");
    const auto outputFile = folder.getChildFile ("out.wav");
    writeAudio (inputFile, input, sampleRate, 32);

    // Depth 0 keeps the delay still and --digital turns soft clipping off, so only a scaled,
    // delayed copy should remain; tail 0 keeps the output the input's length.
    const auto run = runRender ({ inputFile.getFullPathName(),
                                  outputFile.getFullPathName(),
                                  "--set",
                                  "mix=100",
                                  "--set",
                                  "depth=0",
                                  "--set",
                                  "trim=3.5",
                                  "--digital",
                                  "--tail",
                                  "0" });
    ASSERT_EQ (run.exitCode, 0) << run.errorOutput;

    const auto output = readAudio (outputFile);
    ASSERT_EQ (output.channels.size(), 2u);
    for (size_t channel = 0; channel < 2; ++channel)
    {
        ASSERT_EQ (output.channels[channel].size(), input[channel].size());
        for (size_t i = 0; i < input[channel].size(); ++i)
        {
            // Samples 0 to 239 must be silent; from 240 on, each is 1.5 times the input 240
            // earlier, e.g. output[300] = 1.5 * input[60].
            const float expected = i < delaySamples ? 0.0f : 1.5f * input[channel][i - delaySamples];
            ASSERT_NEAR (output.channels[channel][i], expected, 1.0e-6f) << "channel " << channel << ", sample " << i;
        }
    }
}

#if !JUCE_WINDOWS
TEST_F (RenderToolTest, AWriteThatFailsPartWayKeepsTheOldOutput)
{
    const auto inputFile = folder.getChildFile ("in.wav");
    const auto outputFile = folder.getChildFile ("out.wav");
    writeAudio (inputFile, testChannels (2, 48000, 48000.0), 48000.0, 16);
    // An existing output that must survive a failed write unchanged.
    ASSERT_TRUE (outputFile.replaceWithText ("the old output"));

    // Files may grow to 64 KiB only, a third of the new output.
    const auto run = runCommand ({ "bash",
                                   "-c",
                                   "ulimit -f 64; trap '' XFSZ; exec \"$@\"",
                                   "bash",
                                   WENDLE_RENDER_PATH,
                                   inputFile.getFullPathName(),
                                   outputFile.getFullPathName() });

    // A failed write counts as a file error.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.errorOutput.startsWith ("wendle-render: cannot write \"" + outputFile.getFullPathName()))
        << run.errorOutput;
    EXPECT_EQ (outputFile.loadFileAsString(), "the old output");
    // Only the input and the old output remain, so no temporary file is left behind.
    EXPECT_EQ (folderContents(), (juce::StringArray { "in.wav", "out.wav" }));
}

TEST_F (RenderToolTest, AnInterruptedRenderLeavesNothingBehind)
{
    const auto inputFile = folder.getChildFile ("in.wav");
    const auto outputFile = folder.getChildFile ("out.wav");
    writeAudio (inputFile, testChannels (2, 60 * 48000, 48000.0), 48000.0, 16);

    // Stop the render once its temporary file exists, which is while it writes:
    // one sample per block and the random shape make that take several seconds.
    const auto run =
        runCommand ({ "bash",
                      "-c",
                      "folder=$1; shift; \"$@\" & pid=$!; "
                      "for i in $(seq 3000); do ls -A \"$folder\" | grep -q _temp && break; sleep 0.01; done; "
                      "kill -TERM $pid; wait $pid",
                      "bash",
                      folder.getFullPathName(),
                      WENDLE_RENDER_PATH,
                      inputFile.getFullPathName(),
                      outputFile.getFullPathName(),
                      "--block",
                      "1",
                      "--set",
                      "waveshape=Random" });

    // 130, not the 143 (128 + 15) of a process killed by SIGTERM, shows the tool caught the signal
    // and exited by itself.
    EXPECT_EQ (run.exitCode, 130);
    EXPECT_EQ (run.errorOutput, "wendle-render: interrupted\n");
    // The temporary file is gone and no out.wav was made.
    EXPECT_EQ (folderContents(), juce::StringArray { "in.wav" });
}
#endif
} // namespace
