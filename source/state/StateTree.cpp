#include "state/StateTree.h"

bool StateTree::isRootType (const juce::String& type)
{
    return type.equalsIgnoreCase (rootType);
}

void StateTree::replace (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree tree)
{
    // The framework would append an empty child for a missing parameter and so
    // reset it to its default; an older state or file must not do that. The
    // children go in parameter ID order, as the framework appends them.
    juce::StringArray missingIds;
    for (auto* parameter : parameters.processor.getParameters())
        if (const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (!tree.getChildWithProperty ("id", ranged->paramID).isValid())
                missingIds.add (ranged->paramID);

    missingIds.sort (false);

    for (const auto& id : missingIds)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", parameters.getRawParameterValue (id)->load(), nullptr);
        tree.appendChild (child, nullptr);
    }

    parameters.replaceState (tree);
}
