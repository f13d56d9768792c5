/*
 * Checks on a processor's parameters and saved state; each one, on failure, prints what was
 * required and aborts the process. takeSnapshot records every ranged parameter's raw value, in
 * getParameters order, together with the blob getStateInformation writes. requireSameValues and
 * requireUnchanged compare two snapshots and print both to stderr before failing.
 * requireStateRestores loads a processor's saved state into a second processor that
 * setStartingValues has first moved off its defaults. requireMissingParametersKept needs a
 * snapshot from before a load and the tree that was loaded.
 */
#include "StateChecks.h"

#include <cstdio>
#include <cstdlib>

namespace StateChecks
{
namespace
{
// Parameters that are not RangedAudioParameter are skipped; the order is the processor's own,
// which snapshots and the value table below rely on.
juce::Array<juce::RangedAudioParameter*> rangedParameters (WendleAudioProcessor& processor)
{
    juce::Array<juce::RangedAudioParameter*> result;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            result.add (ranged);
    return result;
}

float rawValue (WendleAudioProcessor& processor, const juce::RangedAudioParameter& parameter)
{
    // The value in the parameter's own units, as held by the parameter tree, not the normalised 0
    // ... 1 value.
    return processor.parameters.getRawParameterValue (parameter.paramID)->load();
}

void printState (const char* label, const Snapshot& snapshot)
{
    std::fprintf (stderr, "%s:", label);
    for (auto value : snapshot.values)
        std::fprintf (stderr, " %.9g", (double) value);
    // The XML text, after the blob's 8-byte header.
    const auto& blob = snapshot.blob;
    // A blob shorter than 8 bytes would give a negative length here.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 8);
    std::fprintf (stderr, "\n%s\n", text.toRawUTF8());
}

void printStates (const Snapshot& expected, const Snapshot& actual)
{
    printState ("expected", expected);
    printState ("actual", actual);
}
} // namespace

void require (bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf (stderr, "Check failed: %s\n", what);
        // Aborting instead of returning stops the run at the first broken check, with its message
        // on stderr.
        std::abort();
    }
}

void initialiseFramework()
{
    // Never shut down: at exit the framework's own statics are already gone,
    // and a shutdown then would free them a second time.
    juce::initialiseJuce_GUI();
}

void setStartingValues (WendleAudioProcessor& processor)
{
    // A legal value off the default for each parameter, in the host's order.
    const float values[] = { 73.21f, 41.5f, 7.77f, 3.33f, 123.45f, 66.6f, 2.0f, 1.0f, -5.5f, 0.0f, 1.0f };
    const auto parameters = rangedParameters (processor);
    // The value table is matched to parameters by position, so any change in their number or order
    // has to be made in both.
    require (parameters.size() == (int) std::size (values), "eleven parameters");

    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (parameters[i]->convertTo0to1 (values[i]));

    // Off its default too: a state without the choice must bring back "Analog".
    processor.softClipEnabled = false;
}

bool Snapshot::operator== (const Snapshot& other) const
{
    // The state blob is compared byte for byte, so two states with equal values can still differ.
    return values == other.values && blob == other.blob;
}

void requireSameValues (const Snapshot& expected, const Snapshot& actual, const char* what)
{
    // Prints both snapshots only on a mismatch and before require, which would abort before
    // anything else could be printed.
    if (expected.values != actual.values)
        printStates (expected, actual);

    require (expected.values == actual.values, what);
}

void requireUnchanged (const Snapshot& before, const Snapshot& after, const char* what)
{
    if (!(before == after))
        printStates (before, after);

    require (before == after, what);
}

Snapshot takeSnapshot (WendleAudioProcessor& processor)
{
    Snapshot snapshot;
    for (auto* parameter : rangedParameters (processor))
        snapshot.values.push_back (rawValue (processor, *parameter));
    processor.getStateInformation (snapshot.blob);
    return snapshot;
}

void requireParametersInRange (WendleAudioProcessor& processor)
{
    for (auto* parameter : rangedParameters (processor))
    {
        const auto& range = parameter->getNormalisableRange();
        const auto value = rawValue (processor, *parameter);
        const auto normalised = parameter->getValue();

        require (value >= range.start && value <= range.end, "a parameter holds a value inside its range");
        require (normalised >= 0.0f && normalised <= 1.0f, "a parameter's normalised value is inside 0 ... 1");
        // A value inside the range can still be illegal for a stepped range. With a step of 1, for
        // example, 1.4 snaps to 1 and fails.
        require (range.snapToLegalValue (value) == value, "a parameter's value lies on its steps");
    }
}

void requireMissingParametersKept (WendleAudioProcessor& processor,
                                   const Snapshot& before,
                                   const juce::ValueTree& loaded)
{
    const auto parameters = rangedParameters (processor);
    for (int i = 0; i < parameters.size(); ++i)
        if (!loaded.getChildWithProperty ("id", parameters[i]->paramID).isValid())
            require (rawValue (processor, *parameters[i]) == before.values[(size_t) i],
                     "a parameter the loaded state does not name keeps its value");
}

void requireStateRestores (WendleAudioProcessor& processor)
{
    const auto saved = takeSnapshot (processor);

    WendleAudioProcessor restored;
    // Starting off the defaults means a value that fails to restore shows up as a difference,
    // instead of matching a default by chance.
    setStartingValues (restored);
    restored.setStateInformation (saved.blob.getData(), (int) saved.blob.getSize());

    requireSameValues (saved, takeSnapshot (restored), "the saved state restores the same values");
    // The soft-clip choice is not a parameter, so neither the values nor this check cover it
    // unless it is compared separately.
    require (restored.softClipEnabled == processor.softClipEnabled, "the saved state restores the output choice");
}
} // namespace StateChecks
