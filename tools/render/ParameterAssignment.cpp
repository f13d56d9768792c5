/*
 * Reads text as a value for one of a processor's parameters, applies it, and lists every parameter
 * for help text. rangedParameters gives the shared list; parse matches an ID in any case, and
 * readValue then reads the text according to the parameter's kind: choice, switch or continuous
 * range. describeValues supplies the same wording for error messages and for the listing. A parsed
 * value stays in natural units until apply() normalises it through the parameter's range.
 */
#include "render/ParameterAssignment.h"

#include "render/NumberText.h"

#include <map>

namespace
{
juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

juce::String idOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.getParameterID();
}

juce::Array<juce::RangedAudioParameter*> rangedParameters (juce::AudioProcessor& processor)
{
    juce::Array<juce::RangedAudioParameter*> result;
    // Parameters that are not ranged are left out, so they can be neither set nor listed.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            result.add (ranged);
    return result;
}

// The lookup is exact and case-sensitive; an ID not in the table gives an empty unit, and the
// listing then shows none.
juce::String unitOf (const juce::String& id)
{
    // The parameters carry no unit labels; these are the units their values are in.
    static const std::map<juce::String, juce::String> units {
        { "mix", "%" },         { "feed", "%" },   { "depth", "ms" }, { "freq", "Hz" },
        { "phase", "degrees" }, { "lfomix", "%" }, { "trim", "dB" },
    };
    const auto found = units.find (id);
    return found != units.end() ? found->second : juce::String();
}

juce::String describeValues (juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return "one of " + choice->choices.joinIntoString (", ") + " (or 0 to " +
               juce::String (choice->choices.size() - 1) + ")";

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        return "on or off (or 1, 0)";

    const auto& range = parameter.getNormalisableRange();
    // The bounds are in the parameter's own units, not normalised.
    return "a number from " + juce::String (range.start) + " to " + juce::String (range.end);
}

juce::Result readValue (juce::RangedAudioParameter& parameter, const juce::String& text, float& value)
{
    const auto invalid = [&] {
        return juce::Result::fail (idOf (parameter) + " must be " + describeValues (parameter) + ", got " +
                                   quoted (text));
    };

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        // Choice text matches in any case; text of digits is read as an index instead and
        // overrides any text match, so with three choices "2" picks index 2 and "3" fails.
        auto index = choice->choices.indexOf (text.trim(), true);
        if (const auto number = NumberText::parseCount (text))
            index = *number < choice->choices.size() ? *number : -1;

        if (index < 0)
            return invalid();

        value = (float) index;
        return juce::Result::ok();
    }

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        const auto word = text.trim().toLowerCase();
        if (word == "on" || word == "true" || word == "1")
            value = 1.0f;
        else if (word == "off" || word == "false" || word == "0")
            value = 0.0f;
        else
            return invalid();

        return juce::Result::ok();
    }

    // Both bounds are inclusive; with a range of 0 to 100, "50" is accepted while "150" and "50%"
    // are refused, since parseDecimal takes only a whole number text.
    const auto number = NumberText::parseDecimal (text);
    const auto& range = parameter.getNormalisableRange();
    if (!number || *number < (double) range.start || *number > (double) range.end)
        return invalid();

    value = (float) *number;
    return juce::Result::ok();
}
} // namespace

juce::Result ParameterAssignment::parse (juce::AudioProcessor& processor,
                                         const juce::String& id,
                                         const juce::String& valueText,
                                         ParameterAssignment& assignment)
{
    const auto parameters = rangedParameters (processor);

    for (auto* parameter : parameters)
    {
        // The first parameter whose ID matches in any case is used.
        if (idOf (*parameter).equalsIgnoreCase (id))
        {
            assignment.parameter = parameter;
            return readValue (*parameter, valueText, assignment.value);
        }
    }

    juce::StringArray ids;
    for (auto* parameter : parameters)
        ids.add (idOf (*parameter));

    return juce::Result::fail ("unknown parameter " + quoted (id) + "; the parameters are " +
                               ids.joinIntoString (", "));
}

juce::String ParameterAssignment::describeParameters (juce::AudioProcessor& processor)
{
    juce::String text;

    for (auto* parameter : rangedParameters (processor))
    {
        const auto id = idOf (*parameter);
        const auto unit = unitOf (id);
        // The default is shown as the parameter's own text for its normalised default, at most 32
        // characters.
        const auto defaultText = parameter->getText (parameter->getDefaultValue(), 32);

        // IDs are padded to ten columns so the names line up.
        text << "  " << id.paddedRight (' ', 10) << " " << parameter->getName (32) << ": "
             << describeValues (*parameter) << (unit.isEmpty() ? "" : " " + unit) << ", default " << defaultText
             << "\n";
    }

    return text;
}

void ParameterAssignment::apply() const
{
    // convertTo0to1 maps the natural value into the normalised range; index 2 of a three-choice
    // parameter becomes 1.0.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
