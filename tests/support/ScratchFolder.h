#pragma once

#include <juce_core/juce_core.h>

/** A path for a folder of the test's own. Tests run in parallel processes, so
    the name must be unique across processes, not just free at the moment.
*/
inline juce::File scratchFolderPath (const juce::String& prefix)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile (prefix + "-" + juce::Uuid().toDashedString());
}
