// Preset files: PresetFile::load, as the editor's "Load Preset" calls it, with
// arbitrary bytes in the file.

#include "StateChecks.h"
#include "state/PresetFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
juce::File workFolder;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    StateChecks::initialiseFramework();

    workFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("wendle-fuzz-preset-file", "", false);
    StateChecks::require (workFolder.createDirectory().wasOk(), "a working folder");
    std::atexit ([] { workFolder.deleteRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    using namespace StateChecks;

    const auto file = workFolder.getChildFile ("loaded");
    require (file.replaceWithData (data, size), "the input is written to a file");

    WendleAudioProcessor processor;
    setStartingValues (processor);
    const auto before = takeSnapshot (processor);

    const auto loaded = PresetFile::load (processor.parameters, file);

    requireParametersInRange (processor);

    if (loaded.failed())
    {
        requireUnchanged (before, takeSnapshot (processor), "a refused preset file changes nothing");
        return 0;
    }

    require (!processor.softClipEnabled, "a preset leaves the output choice alone");

    // The loader has checked the bytes to hold one tree, so reading them is safe.
    requireMissingParametersKept (processor, before, juce::ValueTree::readFromData (data, size));
    requireStateRestores (processor);

    // A preset saved from the loaded state loads back to the same state.
    const auto saved = workFolder.getChildFile ("saved");
    require (PresetFile::save (processor.parameters, saved).wasOk(), "the loaded state saves as a preset");

    WendleAudioProcessor reloaded;
    setStartingValues (reloaded);
    require (PresetFile::load (reloaded.parameters, saved).wasOk(), "a saved preset loads");
    requireSameValues (takeSnapshot (processor), takeSnapshot (reloaded), "a saved preset loads the same values");
    return 0;
}
