/*
 * Tests the editor's preset box: its factory presets, Save Preset As and Load Preset, and how
 * failures are handled. The fixture replaces the editor's file dialog and failure message with
 * hooks that log each call. The dialog hook answers later, through the message loop, with whatever
 * file answer holds. Each test sets answer, picks an item through chooseFromMenu and relies on
 * deliverMessages to run everything queued. Files live in a scratch folder that is deleted in
 * TearDown, and state is compared either as the parameters' XML or as every parameter value.
 */
#include "EditorTest.h"
#include "ScratchFolder.h"
#include "StateTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// Command IDs sit above the factory preset IDs, 1 to 10, in the same menu.
constexpr int savePresetAs = 101;
constexpr int loadPreset = 102;

/** The editor with its file dialogs and failure messages answered by the test. */
class PresetMenuTest : public EditorTest
{
protected:
    void SetUp() override
    {
        // answerDialogs dereferences editor, so the base SetUp has to run first.
        EditorTest::SetUp();
        folder = scratchFolderPath ("WendlePresetMenuTest");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        answerDialogs();
    }

    void TearDown() override
    {
        EditorTest::TearDown();
        // Deleted after the base TearDown, so any saving triggered during it still has somewhere
        // to write.
        folder.deleteRecursively();
    }

    void answerDialogs()
    {
        // Answered on a later turn of the message loop, as a dialog's choice is.
        editor->choosePresetFile =
            [this] (const juce::String& title, bool forSaving, WendleAudioProcessorEditor::FileAnswer chosen)
        {
            dialogs.add (title + (forSaving ? " (save)" : " (open)"));
            // The file is captured when the dialog opens, so changing answer afterwards cannot
            // alter a reply already queued.
            juce::MessageManager::callAsync ([chosen, file = answer] { chosen (file); });
        };
        // Failures are logged instead of shown, so tests can count them.
        editor->showPresetFailure = [this] (const juce::String& message) { failures.add (message); };
    }

    /** Chooses an item from the open preset menu as the framework does: the
        item's own action runs, and a new choice is announced to the box's handler.
    */
    void chooseFromMenu (int itemId)
    {
        // Each matching item's action is queued ahead of the selection notification below, so it
        // runs first when messages are delivered.
        for (juce::PopupMenu::MenuItemIterator iterator (*presetBox().getRootMenu()); iterator.next();)
            if (const auto& item = iterator.getItem(); item.itemID == itemId && item.action != nullptr)
                juce::MessageManager::callAsync (item.action);

        presetBox().setSelectedId (itemId, juce::sendNotificationAsync);
        deliverMessages();
    }

    juce::String stateText()
    {
        return processor.parameters.copyState().toXmlString();
    }

    /** The name the box shows and the ID of the item selected with it. */
    std::pair<juce::String, int> shown()
    {
        // ID 0 means the shown text belongs to no menu item.
        return { presetBox().getText(), presetBox().getSelectedId() };
    }

    juce::File folder;
    juce::File answer;
    juce::StringArray dialogs, failures;
};

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}
} // namespace

TEST_F (PresetMenuTest, MenuOffersTheCommandsAndTheFactoryPresets)
{
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator iterator (*presetBox().getRootMenu()); iterator.next();)
    {
        const auto& item = iterator.getItem();
        items.add (item.isSeparator       ? juce::String ("---")
                   : item.isSectionHeader ? "[" + item.text + "]"
                                          : juce::String (item.itemID) + " " + item.text);
    }

    // Commands first, then a separator, then a header and the ten factory presets, ordered by both
    // ID and name.
    EXPECT_EQ (items,
               juce::StringArray ({ "101 Save Preset As",
                                    "102 Load Preset",
                                    "---",
                                    "[FACTORY PRESETS:]",
                                    "1 Default",
                                    "2 Enhance That Pad",
                                    "3 Gentle Wobble",
                                    "4 Ghostly Helicopter",
                                    "5 Metallic Flange",
                                    "6 Mono Thickening Agent",
                                    "7 Stretched Resonace",
                                    "8 Tape Wobble",
                                    "9 Vintage Vibe",
                                    "10 Wide Chorus" }));
}

TEST_F (PresetMenuTest, NewWindowShowsTheLastFactoryPreset)
{
    const struct
    {
        int presetId;
        const char* text;
    } cases[] = { { 1, "Default" }, { 8, "Tape Wobble" }, { 10, "Wide Chorus" }, { 11, "" }, { 0, "" } };

    for (const auto& c : cases)
    {
        editor.reset();
        processor.loadFactoryPreset (c.presetId);
        openEditor();

        EXPECT_EQ (shown(), std::pair (juce::String (c.text), juce::String (c.text).isEmpty() ? 0 : c.presetId));
    }
}

TEST_F (PresetMenuTest, ChoosingAFactoryPresetLoadsItAndChoosingItAgainReloadsIt)
{
    // The preset shown in a new window reloads too.
    setParameter (processor, "mix", 80.0f);
    // Default is the preset shown at the start, yet choosing it still reloads: mix goes from 80
    // back to 50.
    chooseFromMenu (1);
    EXPECT_EQ (parameterValue (processor, "mix"), 50.0f);

    chooseFromMenu (8);
    EXPECT_EQ (processor.currentPresetId, 8);
    EXPECT_EQ (shown(), std::pair (juce::String ("Tape Wobble"), 8));
    EXPECT_EQ (parameterValue (processor, "depth"), 10.0f);
    EXPECT_EQ (parameterValue (processor, "waveshape"), 2.0f);

    setParameter (processor, "depth", 2.0f);
    setParameter (processor, "waveshape", 0.0f);
    // Choosing 8 while it is already shown must reload it and undo both edits.
    chooseFromMenu (8);
    EXPECT_EQ (parameterValue (processor, "depth"), 10.0f);
    EXPECT_EQ (parameterValue (processor, "waveshape"), 2.0f);
    EXPECT_EQ (shown(), std::pair (juce::String ("Tape Wobble"), 8));

    chooseFromMenu (9);
    EXPECT_EQ (processor.currentPresetId, 9);
    EXPECT_EQ (parameterValue (processor, "waveshape"), 1.0f);
    EXPECT_TRUE (failures.isEmpty());
}

TEST_F (PresetMenuTest, SavedPresetLoadsBackEveryParameter)
{
    chooseFromMenu (4);
    // Unusual values make the saved file differ from every factory preset.
    setUnusualValues (processor);
    const auto saved = allParameterValues (processor);

    answer = folder.getChildFile ("my preset.chorus");
    chooseFromMenu (savePresetAs);

    // Exactly one dialog, a save, and saving does not change the shown name.
    EXPECT_EQ (dialogs, juce::StringArray ({ "Save Preset As (save)" }));
    EXPECT_EQ (shown(), std::pair (juce::String ("Ghostly Helicopter"), 4));
    const auto data = contentOf (answer);
    ASSERT_GT (data.getSize(), 5u);
    // The first five bytes read as those four characters followed by a zero byte.
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (data.getData()), 5), juce::String ("Beef"));
    EXPECT_EQ (data[4], 0);

    // A fixed seed keeps the random values the same on every run.
    juce::Random random (7);
    setRandomValues (processor, random);
    // Guards against random values matching the saved ones, which would make the load check prove
    // nothing.
    ASSERT_NE (allParameterValues (processor), saved);

    chooseFromMenu (loadPreset);

    EXPECT_EQ (dialogs[1], "Load Preset (open)");
    EXPECT_EQ (allParameterValues (processor), saved);
    // A loaded file shows its own name with ID 0 and leaves currentPresetId at the last factory
    // preset, 4.
    EXPECT_EQ (shown(), std::pair (juce::String ("my preset.chorus"), 0));
    EXPECT_EQ (processor.currentPresetId, 4);
    EXPECT_TRUE (failures.isEmpty());

    // A file named like a factory preset selects that item but loads only the file.
    answer = answer.getSiblingFile ("Tape Wobble");
    ASSERT_TRUE (answer.replaceWithData (data.getData(), data.getSize()));
    setRandomValues (processor, random);
    chooseFromMenu (loadPreset);
    EXPECT_EQ (allParameterValues (processor), saved);
    EXPECT_EQ (shown(), std::pair (juce::String ("Tape Wobble"), 8));
    EXPECT_EQ (processor.currentPresetId, 4);

    // The file's name lasts only as long as the window.
    editor.reset();
    openEditor();
    EXPECT_EQ (shown(), std::pair (juce::String ("Ghostly Helicopter"), 4));
}

TEST_F (PresetMenuTest, CancellingADialogChangesNothingButTheShownName)
{
    chooseFromMenu (8);
    setParameter (processor, "mix", 33.0f);
    const auto state = stateText();

    for (const auto command : { savePresetAs, loadPreset })
    {
        // A stale name is set first, so the check below sees cancelling put back the current
        // preset's name.
        presetBox().setText ("an earlier file", juce::dontSendNotification);
        // An empty File is the hook's way of cancelling.
        answer = juce::File();
        chooseFromMenu (command);

        EXPECT_EQ (stateText(), state) << command;
        EXPECT_EQ (shown(), std::pair (juce::String ("Tape Wobble"), 8)) << command;
    }

    EXPECT_EQ (dialogs.size(), 2);
    EXPECT_TRUE (failures.isEmpty());
    // Cancelled saves must write nothing into the folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0);
}

TEST_F (PresetMenuTest, RejectedFileLeavesTheStateAsItWasAndTellsTheUser)
{
    juce::MemoryOutputStream foreignTree;
    // A well-formed ValueTree stream whose type differs from the plugin's state.
    juce::ValueTree ("Settings").setProperty ("mix", 20.0, nullptr).writeToStream (foreignTree);

    const auto write = [this] (const char* name, const void* data, size_t size)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (data, size);
        return file;
    };

    // An empty file, plain text, a tree of the wrong type, a missing file and a directory, each of
    // which must be refused.
    const juce::File files[] = {
        write ("empty", "", 0),
        write ("notes.txt", "mix = 20\n", 9),
        write ("foreign", foreignTree.getData(), foreignTree.getDataSize()),
        folder.getChildFile ("missing"),
        folder,
    };

    chooseFromMenu (5);
    setParameter (processor, "feed", 12.0f);
    const auto state = stateText();

    for (const auto& file : files)
    {
        failures.clear();
        answer = file;
        chooseFromMenu (loadPreset);

        EXPECT_EQ (stateText(), state) << file.getFileName();
        // Exactly one failure message for each refused file.
        EXPECT_EQ (failures.size(), 1) << file.getFileName();
        EXPECT_EQ (shown(), std::pair (juce::String ("Metallic Flange"), 5)) << file.getFileName();
    }
}

TEST_F (PresetMenuTest, FailedSaveTellsTheUserAndKeepsWhatWasThere)
{
    const auto blocker = folder.getChildFile ("a file");
    ASSERT_TRUE (blocker.replaceWithText ("kept"));

    // A path beneath a regular file cannot be created, and the folder is a directory, so both
    // saves fail.
    for (const auto& target : { blocker.getChildFile ("preset"), folder })
    {
        failures.clear();
        answer = target;
        chooseFromMenu (savePresetAs);

        EXPECT_EQ (failures.size(), 1) << target.getFullPathName();
        // No preset is chosen in this test, so Default stays shown with ID 1.
        EXPECT_EQ (shown(), std::pair (juce::String ("Default"), 1));
    }

    EXPECT_EQ (blocker.loadFileAsString(), "kept");
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (PresetMenuTest, WindowClosedWhileADialogIsOpenIsLeftAlone)
{
    const auto presetFile = folder.getChildFile ("loud");
    setParameter (processor, "trim", 9.0f);
    answer = presetFile;
    // Saves a real file with trim at 9, so the later load would change trim if it ran.
    chooseFromMenu (savePresetAs);
    setParameter (processor, "trim", -3.0f);
    const auto state = stateText();

    for (const auto command : { savePresetAs, loadPreset })
    {
        const auto target = command == savePresetAs ? folder.getChildFile ("never written") : presetFile;
        // Keeps the dialog's reply without answering, so it can be called after the editor is
        // destroyed.
        WendleAudioProcessorEditor::FileAnswer answerDialog;
        editor->choosePresetFile =
            [&answerDialog] (const juce::String&, bool, WendleAudioProcessorEditor::FileAnswer chosen)
        { answerDialog = chosen; };

        presetBox().setSelectedId (command, juce::sendNotificationAsync);
        deliverMessages();
        ASSERT_NE (answerDialog, nullptr);
        editor.reset();
        // Answering after the editor is gone must neither write the file nor load the preset.
        answerDialog (target);
        deliverMessages();

        EXPECT_EQ (editor, nullptr);
        EXPECT_EQ (stateText(), state);
        EXPECT_FALSE (folder.getChildFile ("never written").exists());

        openEditor();
        // The new editor needs the test hooks again before the next command.
        answerDialogs();
    }
}
