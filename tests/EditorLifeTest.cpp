#include "BackgroundAudio.h"
#include "EditorTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using EditorLifeTest = EditorTest;
} // namespace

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
            juce::MessageManager::getInstance()->runDispatchLoopUntil (40);

        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);

        if (life % 10 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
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
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (meterLeft().level, std::sqrt (levelLeft));
    EXPECT_EQ (meterRight().level, std::sqrt (levelRight));
}
