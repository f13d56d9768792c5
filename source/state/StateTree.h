#pragma once

#include <juce_core/juce_core.h>

/** The parameter state tree's root, shared by the host state, the factory
    presets and preset files.
*/
namespace StateTree
{
inline constexpr const char* rootType = "Beef";

/** Saved states are matched to the root type ignoring case, as the host state
    always has been.
*/
inline bool isRootType (const juce::String& type)
{
    return type.equalsIgnoreCase (rootType);
}
} // namespace StateTree
