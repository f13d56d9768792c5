#pragma once

#include "processor/WendleAudioProcessor.h"

#include <vector>

/** What must hold for the parameter state after any input, shared by the
    harnesses. A failed check aborts, which libFuzzer reports as a crash and
    keeps the input that caused it.
*/
namespace StateChecks
{
void require (bool condition, const char* what);

/** Starts the framework once per fuzzing process; the parameter state needs it. */
void initialiseFramework();

/** Moves every parameter and the output choice off its default, so that an
    input which resets one instead of leaving it alone is seen.
*/
void setStartingValues (WendleAudioProcessor& processor);

struct Snapshot
{
    std::vector<float> values;
    juce::MemoryBlock blob;

    bool operator== (const Snapshot& other) const;
};

/** Every parameter's value and the saved state, which covers the whole tree. */
Snapshot takeSnapshot (WendleAudioProcessor& processor);

/** Both print the two states when they differ, so that a finding shows how.
    The saved text of a value need not change when the value does not: a
    child's "value" may keep a text that reads as the same legal value.
*/
void requireSameValues (const Snapshot& expected, const Snapshot& actual, const char* what);
void requireUnchanged (const Snapshot& before, const Snapshot& after, const char* what);

/** Every parameter holds a legal value: inside its range, on its steps. */
void requireParametersInRange (WendleAudioProcessor& processor);

/** A parameter that the loaded tree has no child for kept its value. */
void requireMissingParametersKept (WendleAudioProcessor& processor,
                                   const Snapshot& before,
                                   const juce::ValueTree& loaded);

/** The saved state restores into a fresh instance with the same values and output choice. */
void requireStateRestores (WendleAudioProcessor& processor);
} // namespace StateChecks
