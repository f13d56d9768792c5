#include "BackgroundAudio.h"
#include "EditorTest.h"
#include "PixelTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using EditorLifeTest = EditorTest;

bool defaultLookIsOurs()
{
    return dynamic_cast<OtherLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
}

/** Pixels of the window that only our look paints so: the Depth knob's disc
    and the corner of the Random button, which is off.
*/
void expectOurLook (WendleAudioProcessorEditor& editor)
{
    const auto image = paintToImage (editor);
    EXPECT_TRUE (pixelNear (image, 203, 142, juce::Colour (0xff2e3e40)));
    EXPECT_TRUE (pixelNear (image, 77, 95, juce::Colour (0xff62aab1)));
}
} // namespace

// Two tracks, two windows: closing either leaves the other and its menus in our
// look, and the look goes once the last window has closed.
TEST_F (EditorLifeTest, WindowsShareOneLookThatOutlivesAnyButTheLast)
{
    for (const auto closeFirstOpenedFirst : { true, false })
    {
        SCOPED_TRACE (closeFirstOpenedFirst ? "first opened closes first" : "last opened closes first");

        if (editor == nullptr)
            openEditor();

        WendleAudioProcessor otherProcessor;
        auto otherEditor = std::make_unique<WendleAudioProcessorEditor> (otherProcessor, otherProcessor.parameters);
        tick();
        EXPECT_TRUE (defaultLookIsOurs());

        auto& closing = closeFirstOpenedFirst ? editor : otherEditor;
        auto& remaining = closeFirstOpenedFirst ? otherEditor : editor;
        closing.reset();
        deliverMessages();

        EXPECT_TRUE (defaultLookIsOurs());
        expectOurLook (*remaining);

        remaining.reset();
        EXPECT_FALSE (defaultLookIsOurs());

        // A window opened after that takes our look again.
        openEditor();
        EXPECT_TRUE (defaultLookIsOurs());
        expectOurLook (*editor);
        editor.reset();
    }
}

// A host opens and closes the window as often as the user likes while audio
// runs. Leaks show under LeakSanitizer and the framework's leak detector.
TEST_F (EditorLifeTest, OpeningAndClosingTheWindowAThousandTimesWhileAudioRunsLeavesWorkingMeters)
{
    constexpr int editorLives = 1000;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    editor.reset();
    prepareProcessor (processor, 2, sampleRate, blockSize);

    BackgroundAudio audio (processor, sampleRate, blockSize);

    for (int life = 0; life < editorLives; ++life)
    {
        // Through the processor, as a host asks for the window; deleting the
        // editor tells the processor it is gone.
        editor.reset (dynamic_cast<WendleAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());

        // Now and then the window is drawn and lives long enough for its timer to fire.
        if (life % 100 == 0)
            editor->createComponentSnapshot (editor->getLocalBounds());
        if (life % 50 == 0)
            runMessageLoopFor (40);

        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);

        if (life % 10 == 0)
            runMessageLoopFor (1);
    }

    audio.stop();
    EXPECT_TRUE (audio.allOutputFinite());

    const float levelLeft = processor.meterLevelLeft;
    const float levelRight = processor.meterLevelRight;
    ASSERT_GT (levelLeft, 0.0f);
    ASSERT_GT (levelRight, 0.0f);

    // A fresh window's meters follow the processor at its timer's first tick.
    editor.reset (dynamic_cast<WendleAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    for (int pump = 0; pump < 100 && meterLeft().level == 0.0f; ++pump)
        runMessageLoopFor (10);

    EXPECT_EQ (meterLeft().level, std::sqrt (levelLeft));
    EXPECT_EQ (meterRight().level, std::sqrt (levelRight));
}
