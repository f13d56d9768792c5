/*
 * Tests saving a processor's parameter tree to a file with PresetFile and loading it back. A
 * fixture makes a scratch folder before each test and deletes it afterwards. Saves must write
 * exactly the streamed tree and replace an existing file whole. A failed save must name the
 * target, leave the folder's listing as before and, when cut off mid-write, keep the old bytes.
 * Loads must accept only the shape a saved preset has, refusing the many malformed cases with an
 * error naming the file while leaving state and currentPresetId as they were. Factory presets load
 * from files exactly as from the menu, and files leave the output choice alone.
 */
#include "state/PresetFile.h"
#include "ScratchFolder.h"
#include "StateTestHelpers.h"
#include "state/FactoryPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#if !JUCE_WINDOWS
#include <csignal>
#include <sys/resource.h>
#endif

namespace
{
class PresetFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = scratchFolderPath ("WendlePresetFileTest");
        // A fatal failure in SetUp skips the test body.
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override
    {
        // Runs even after a failed assertion, so nothing a test wrote outlives it.
        folder.deleteRecursively();
    }

    /** The names of everything in the test folder, hidden files included. */
    juce::StringArray folderContents() const
    {
        juce::StringArray names;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        // Sorted case-sensitively, so listings compare equal whatever order the file system
        // returns entries in.
        names.sort (false);
        return names;
    }

    /** A folder in which no file can be created; on Linux /proc, where not even root may. */
    juce::File unwritableFolder() const
    {
#if JUCE_LINUX
        return juce::File ("/proc");
#else
        // Elsewhere a child folder of the test folder is made read-only; it is removed with the
        // test folder.
        const auto locked = folder.getChildFile ("locked");
        locked.createDirectory();
        locked.setReadOnly (true);
        return locked;
#endif
    }

    static juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        // The returned flag is not checked, so an unreadable file compares as empty content.
        file.loadFileAsData (data);
        return data;
    }

    juce::File folder;
};

juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock data;
    for (const int value : values)
    {
        // Each value is cast to char, so 0xff and the like keep their low eight bits.
        const auto byte = (char) value;
        data.append (&byte, 1);
    }
    return data;
}

/** A tree of the given type that sets "mix" to 20 when it is loaded. */
juce::ValueTree treeWithMix20 (const juce::String& type)
{
    juce::ValueTree mix ("PARAM");
    mix.setProperty ("id", "mix", nullptr);
    // A double, the kind a factory preset's numeric values are stored as.
    mix.setProperty ("value", 20.0, nullptr);

    juce::ValueTree tree (type);
    tree.appendChild (mix, nullptr);
    return tree;
}
} // namespace

TEST_F (PresetFileTest, SaveThenLoadRestoresEveryParameter)
{
    WendleAudioProcessor source;
    source.loadFactoryPreset (8);
    // Source and restored start from different presets, so equal values afterwards must come from
    // the file.
    setUnusualValues (source);

    const auto file = folder.getChildFile ("My Preset.txt");
    const auto saved = PresetFile::save (source.parameters, file);
    ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();

    const auto content = contentOf (file);
    EXPECT_EQ (content, streamOf (source.parameters.copyState()));
    // The first five bytes are the root type "Beef" with its terminating zero.
    EXPECT_EQ (juce::MemoryBlock (content.getData(), 5), juce::MemoryBlock ("Beef", 5));

    WendleAudioProcessor restored;
    restored.loadFactoryPreset (5);
    const auto loaded = PresetFile::load (restored.parameters, file);
    ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();

    EXPECT_EQ (allParameterValues (restored), allParameterValues (source));
    EXPECT_EQ (saveState (restored), saveState (source));
    // Loading a file leaves currentPresetId at the factory preset loaded before it.
    EXPECT_EQ (restored.currentPresetId, 5);
}

TEST_F (PresetFileTest, SavingOverAFileReplacesItCompletely)
{
    const auto file = folder.getChildFile ("preset");
    // 12000 bytes of old text, so a save that kept the old length would leave bytes of it behind.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old content ", 1000)));

    WendleAudioProcessor processor;
    setUnusualValues (processor);
    ASSERT_TRUE (PresetFile::save (processor.parameters, file).wasOk());

    EXPECT_EQ (contentOf (file), streamOf (processor.parameters.copyState()));
    // No temporary or backup file may remain beside the preset.
    EXPECT_EQ (folderContents(), juce::StringArray { "preset" });
}

TEST_F (PresetFileTest, SaveReportsATargetThatCannotBeWritten)
{
    const auto plainFile = folder.getChildFile ("plain");
    ASSERT_TRUE (plainFile.replaceWithText ("not a folder"));
    const auto subfolder = folder.getChildFile ("subfolder");
    ASSERT_TRUE (subfolder.createDirectory().wasOk());

    struct Case
    {
        const char* name;
        juce::File target;
    };

    // The three cases are a folder that takes no new files, a parent path that is a plain file so
    // no folder can be made, and a target that is itself a folder.
    const Case cases[] = {
        { "folder that cannot be written", unwritableFolder().getChildFile ("preset") },
        { "folder that cannot be created", plainFile.getChildFile ("preset") },
        { "target is a folder", subfolder },
    };

    WendleAudioProcessor processor;
    // Taken after the cases are built, so the read-only folder made for them off Linux is already
    // in this listing.
    const auto contentsBefore = folderContents();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = PresetFile::save (processor.parameters, c.target);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.target.getFullPathName())) << result.getErrorMessage();
        EXPECT_FALSE (c.target.existsAsFile());
        // The folder must hold what it held before, so a failed save leaves no partial or
        // temporary file.
        EXPECT_EQ (folderContents(), contentsBefore);
    }
}

#if !JUCE_WINDOWS
TEST_F (PresetFileTest, AWriteThatFailsPartWayKeepsTheOldFile)
{
    const auto file = folder.getChildFile ("preset");
    const auto oldContent = FactoryPresets::getData (2);
    ASSERT_TRUE (file.replaceWithData (oldContent.getData(), oldContent.getSize()));

    WendleAudioProcessor processor;
    setUnusualValues (processor);

    // Files may grow to 100 bytes only, so the new content is cut short on disk.
    rlimit unlimited {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &unlimited), 0);
    auto limited = unlimited;
    limited.rlim_cur = 100;
    // A write past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring it
    // first makes the write return an error instead.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    const auto result = PresetFile::save (processor.parameters, file);

    // Limit and handler are restored before the checks, so a failed expectation cannot leave later
    // file writes capped at 100 bytes.
    setrlimit (RLIMIT_FSIZE, &unlimited);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_TRUE (result.failed());
    // The old preset bytes survive whole, so the new content was not written over them in place.
    EXPECT_EQ (contentOf (file), oldContent);
    EXPECT_EQ (folderContents(), juce::StringArray { "preset" });
}
#endif

TEST_F (PresetFileTest, LoadRefusesWhatIsNotAPresetAndKeepsTheState)
{
    // Preset 8's resource is the base for the truncated case and the one with bytes added.
    const auto preset = FactoryPresets::getData (8);
    const auto subfolder = folder.getChildFile ("subfolder");
    ASSERT_TRUE (subfolder.createDirectory().wasOk());

    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock()> makeContent; // none: the target is not a file
        juce::File target;
    };

    // Every case with content writes this one file, replaced before each run.
    const auto candidate = folder.getChildFile ("candidate");
    const Case cases[] = {
        { "missing file", nullptr, folder.getChildFile ("missing") },
        { "folder", nullptr, subfolder },
        { "empty file", [] { return juce::MemoryBlock(); }, candidate },
        { "text", [] { return juce::MemoryBlock ("A preset\n", 9); }, candidate },
        { "tree of another kind", [] { return streamOf (treeWithMix20 ("Other")); }, candidate },
        { "cut short", [&] { return juce::MemoryBlock (preset.getData(), 200); }, candidate },
        { "bytes after the tree",
          [&]
          {
              auto data = preset;
              data.append ("x", 1);
              return data;
          },
          candidate },
        { "child count beyond the data",
          [] {
              return bytes ({ 'B', 'e', 'e', 'f', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f });
          },
          candidate },
        { "property count beyond the data",
          [] {
              return bytes ({ 'B', 'e', 'e', 'f', 0, 4, 0xff, 0xff, 0xff, 0x7f, 0 });
          },
          candidate },
        { "value of a kind no state holds",
          []
          {
              auto tree = treeWithMix20 ("Beef");
              // An array value, which the tree stream can carry but no parameter takes.
              tree.getChild (0).setProperty ("value", juce::Array<juce::var> { 1, 2 }, nullptr);
              return streamOf (tree);
          },
          candidate },
        // Both would load, and be lost from the host's next saved state: the
        // name cannot be read back from its XML, and the text reads as one
        // number now and as another once saved.
        { "name that XML cannot hold",
          []
          {
              auto tree = treeWithMix20 ("Beef");
              tree.getChild (0).removeProperty ("value", nullptr);
              tree.getChild (0).setProperty ("val ue", 30.0, nullptr);
              return streamOf (tree);
          },
          candidate },
        { "text that is not UTF-8",
          []
          {
              // Text "20" whose "0" then becomes a lone continuation byte.
              auto tree = treeWithMix20 ("Beef");
              tree.getChild (0).setProperty ("value", "20", nullptr);
              auto data = streamOf (tree);
              auto* text = static_cast<char*> (data.getData());
              const auto textEnd = text + data.getSize();
              // The pattern is three bytes, "20" with its terminating zero, matching the value as
              // stored; index 1 is its "0".
              std::search (text, textEnd, "20", "20" + 3)[1] = '\xb5';
              return data;
          },
          candidate },
        { "number that is not finite",
          []
          {
              auto tree = treeWithMix20 ("Beef");
              // NaN is stored as a double, so only a check on the number itself can refuse it.
              tree.getChild (0).setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
              return streamOf (tree);
          },
          candidate },
        { "nested far too deep",
          []
          {
              // "Beef" holding a chain of 100000 trees, each the only child of the one before.
              juce::MemoryOutputStream output;
              // Five bytes: the root type and its zero.
              output.write ("Beef", 5);
              for (int level = 0; level < 100000; ++level)
                  output.write ("\0\1\1a", 5);
              output.write ("\0\0", 2);
              return output.getMemoryBlock();
          },
          candidate },
        // The framework's reader allocates what a binary value's size says
        // before it reads a byte of it.
        { "binary value larger than the data",
          []
          {
              return bytes ({ 'B', 'e', 'e', 'f', 0,   0, 1, 1,    'P',  'A',  'R',  'A', 'M',
                              0,   1,   2,   'i', 'd', 0, 1, 4,    5,    'm',  'i',  'x', 0,
                              'v', 'a', 'l', 'u', 'e', 0, 4, 0x00, 0x94, 0x35, 0x77, 8,   0 });
          },
          candidate },
        { "binary value",
          []
          {
              auto tree = treeWithMix20 ("Beef");
              // Refused although its bytes spell a number.
              tree.getChild (0).setProperty ("value", juce::MemoryBlock ("20.0", 4), nullptr);
              return streamOf (tree);
          },
          candidate },
        { "value with no data",
          []
          {
              auto tree = treeWithMix20 ("Beef");
              // An empty var as the value.
              tree.getChild (0).setProperty ("value", juce::var(), nullptr);
              return streamOf (tree);
          },
          candidate },
        // Only the shape a saved preset has.
        { "property on the root",
          []
          {
              auto tree = treeWithMix20 ("Beef");
              // Every factory preset root has no properties, so any property here is refused.
              tree.setProperty ("output", "Digital", nullptr);
              return streamOf (tree);
          },
          candidate },
        { "child of another type",
          []
          {
              auto tree = treeWithMix20 ("Beef");
              tree.appendChild (juce::ValueTree ("Other"), nullptr);
              return streamOf (tree);
          },
          candidate },
        { "child inside a parameter",
          []
          {
              auto tree = treeWithMix20 ("Beef");
              // A PARAM nested under a PARAM is refused even though it has a valid id and value.
              tree.getChild (0).appendChild (treeWithMix20 ("PARAM").getChild (0).createCopy(), nullptr);
              return streamOf (tree);
          },
          candidate },
        { "id given twice",
          []
          {
              auto tree = treeWithMix20 ("Beef");
              // Adds a second child with id "mix"; each child is valid alone.
              tree.appendChild (treeWithMix20 ("Beef").getChild (0).createCopy(), nullptr);
              return streamOf (tree);
          },
          candidate },
        { "parameter without a value",
          []
          {
              auto tree = treeWithMix20 ("Beef");
              tree.getChild (0).removeProperty ("value", nullptr);
              return streamOf (tree);
          },
          candidate },
        { "third property on a parameter",
          []
          {
              auto tree = treeWithMix20 ("Beef");
              tree.getChild (0).setProperty ("note", "x", nullptr);
              return streamOf (tree);
          },
          candidate },
        // The number 0 compares equal to any text that reads as 0, "mix"
        // among them, and every id Wendle writes is text.
        { "id that is a number",
          []
          {
              auto tree = treeWithMix20 ("Beef");
              tree.getChild (0).setProperty ("id", 0.0, nullptr);
              return streamOf (tree);
          },
          candidate },
        { "far too large",
          []
          {
              auto tree = treeWithMix20 ("Beef");
              // 2 << 20 is 2097152 characters, about 2 MiB of text in one value.
              tree.getChild (0).setProperty ("value", juce::String::repeatedString ("x", 2 << 20), nullptr);
              return streamOf (tree);
          },
          candidate },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.makeContent != nullptr)
        {
            const auto content = c.makeContent();
            // replaceWithData with no bytes removes the file rather than writing an empty one.
            ASSERT_TRUE (c.target.replaceWithData (content.getData(), content.getSize()));
            // create makes the empty file for that case; where the file already exists it changes
            // nothing.
            ASSERT_TRUE (c.target.create().wasOk());
        }

        // A fresh processor at preset 3 with changed values gives each case known state and a
        // known currentPresetId to compare after the refusal.
        WendleAudioProcessor processor;
        processor.loadFactoryPreset (3);
        setUnusualValues (processor);
        const auto before = saveState (processor);

        auto result = juce::Result::ok();
        // An exception, such as a failed allocation, counts as a failure of this case instead of
        // ending the test program.
        EXPECT_NO_THROW (result = PresetFile::load (processor.parameters, c.target));
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.target.getFullPathName())) << result.getErrorMessage();
        EXPECT_EQ (saveState (processor), before);
        // A refused load must not touch currentPresetId either.
        EXPECT_EQ (processor.currentPresetId, 3);
    }
}

TEST_F (PresetFileTest, LoadAcceptsTheRootTypeInAnyCase)
{
    const auto file = folder.getChildFile ("shouting");
    // "BEEF" differs only in case from the "Beef" that saves write, yet the load succeeds and sets
    // mix.
    const auto content = streamOf (treeWithMix20 ("BEEF"));
    ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));

    WendleAudioProcessor processor;
    ASSERT_TRUE (PresetFile::load (processor.parameters, file).wasOk());
    EXPECT_EQ (parameterValue (processor, "mix"), 20.0f);
}

TEST_F (PresetFileTest, EveryFactoryPresetLoadsAsAFile)
{
    for (int number = 1; number <= FactoryPresets::numPresets; ++number)
    {
        SCOPED_TRACE (number);
        // One file name is reused, replaced for each number.
        const auto file = folder.getChildFile ("factory");
        const auto content = FactoryPresets::getData (number);
        ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));

        WendleAudioProcessor fromFile;
        ASSERT_TRUE (PresetFile::load (fromFile.parameters, file).wasOk());
        WendleAudioProcessor fromMenu;
        fromMenu.loadFactoryPreset (number);
        // The file load and the menu load must give the same saved state.
        EXPECT_EQ (saveState (fromFile), saveState (fromMenu));
    }
}

TEST_F (PresetFileTest, PresetsLeaveTheOutputChoiceAlone)
{
    const auto file = folder.getChildFile ("preset");

    for (const bool softClip : { false, true })
    {
        SCOPED_TRACE (softClip ? "Analog" : "Digital");
        WendleAudioProcessor processor;
        processor.softClipEnabled = softClip;
        setUnusualValues (processor);

        ASSERT_TRUE (PresetFile::save (processor.parameters, file).wasOk());
        EXPECT_EQ (contentOf (file), streamOf (processor.parameters.copyState()));
        // The processor's full saved state mentions "output" only while softClip is false, but the
        // preset file equals the bare parameter tree either way.
        EXPECT_EQ (xmlTextOf (saveState (processor)).contains ("output"), !softClip);

        WendleAudioProcessor other;
        other.softClipEnabled = !softClip;
        ASSERT_TRUE (PresetFile::load (other.parameters, file).wasOk());
        // Neither a preset file nor, below, a factory preset changes softClipEnabled.
        EXPECT_EQ (other.softClipEnabled, !softClip);
        EXPECT_EQ (allParameterValues (other), allParameterValues (processor));

        other.loadFactoryPreset (8);
        EXPECT_EQ (other.softClipEnabled, !softClip);
    }

    // Preset files have never held the choice: one saved while "Digital" is
    // the same file as one saved while "Analog".
    WendleAudioProcessor digital;
    digital.softClipEnabled = false;
    ASSERT_TRUE (PresetFile::save (digital.parameters, file).wasOk());
    // The reference is a default-constructed processor's tree, which carries no output choice.
    EXPECT_EQ (contentOf (file), streamOf (WendleAudioProcessor().parameters.copyState()));
}
