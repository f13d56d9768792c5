// The engine fuzzer's corpus replayed in the test build: with the compiler and
// the instruction set versions the plug-in ships, which the fuzzer's clang
// build does not have.

#include "../../fuzz/EngineStream.h"
#include "ReferenceChorus.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
/** The corpus's inputs, the named seeds or the ones a long fuzzing run merged (named by their SHA-1). */
juce::Array<juce::File> corpus (bool merged)
{
    juce::Array<juce::File> files;
    for (const auto& file : juce::File (WENDLE_ENGINE_CORPUS).findChildFiles (juce::File::findFiles, false))
    {
        const auto name = file.getFileName();
        const bool isMerged = name.length() == 40 && name.containsOnly ("0123456789abcdef");
        if (isMerged == merged)
            files.add (file);
    }
    files.sort();
    return files;
}

void replay (const juce::Array<juce::File>& files)
{
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        ChorusEngine engine;
        Reference::Chorus reference;
        const auto outcome =
            EngineStream::run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize(), engine, reference);
        EXPECT_TRUE (outcome.agrees) << file.getFileName() << ": " << outcome.failure;
    }
}
} // namespace

TEST (EngineStreamReplay, SeedsAgreeWithTheReference)
{
    const auto seeds = corpus (false);
    ASSERT_FALSE (seeds.isEmpty()) << WENDLE_ENGINE_CORPUS;
    replay (seeds);
}

// Some 500 inputs, about 25 s: run on demand with --gtest_also_run_disabled_tests.
// The fuzzer's own replay (scripts/fuzz.sh --ci) runs them in every CI run.
TEST (EngineStreamReplay, DISABLED_MergedInputsAgreeWithTheReference)
{
    replay (corpus (true));
}
