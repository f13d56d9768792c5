#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

/** One of the processor's parameters as a host sees it. Every test that needs
    the parameter list reads it from parameterTable below.
*/
struct ParameterDescription
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float step;                     // 1 for choices and switches
    float defaultValue;             // in natural units: percent, ms, Hz, degrees, dB, choice index, 0/1
    std::vector<const char*> texts; // the choices' texts, or the switches' "Off" and "On"; empty for floats

    bool isFloat() const
    {
        return texts.empty();
    }

    /** The processor's own text for a value: floats with two decimals (their step is 0.01). */
    juce::String textOf (float value) const
    {
        return isFloat() ? juce::String (value, 2) : juce::String (texts[(size_t) juce::roundToInt (value)]);
    }
};

constexpr size_t numParameters = 11;

/** The parameters in the host's order. */
inline const std::array<ParameterDescription, numParameters> parameterTable { {
    { "mix", "Mix", 0.0f, 100.0f, 0.01f, 50.0f, {} },
    { "feed", "Feedback", 0.0f, 100.0f, 0.01f, 0.0f, {} },
    { "depth", "Depth", 0.0f, 10.0f, 0.01f, 3.0f, {} },
    { "freq", "Frequency", 0.0f, 5.0f, 0.01f, 1.0f, {} },
    { "phase", "Phase", 0.0f, 360.0f, 0.01f, 0.0f, {} },
    { "lfomix", "LFO Blend", 0.0f, 100.0f, 0.01f, 0.0f, {} },
    { "waveshape", "LFO Waveshape", 0.0f, 2.0f, 1.0f, 0.0f, { "Sine", "Triangle", "Random" } },
    { "time", "Delay Time", 0.0f, 2.0f, 1.0f, 0.0f, { "Short", "Medium", "Long" } },
    { "trim", "Trim", -12.0f, 12.0f, 0.01f, 0.0f, {} },
    { "onoff", "On/Off", 0.0f, 1.0f, 1.0f, 1.0f, { "Off", "On" } },
    { "sheen", "Sheen", 0.0f, 1.0f, 1.0f, 0.0f, { "Off", "On" } },
} };

/** The parameter IDs in the host's order. */
inline const std::array<const char*, numParameters> parameterIds = []
{
    std::array<const char*, numParameters> ids {};
    for (size_t i = 0; i < parameterTable.size(); ++i)
        ids[i] = parameterTable[i].id;
    return ids;
}();

/** The table's entry for an ID; throws for an ID that is not in the table. */
inline const ParameterDescription& parameterDescription (const char* id)
{
    for (const auto& description : parameterTable)
        if (std::strcmp (description.id, id) == 0)
            return description;
    throw std::invalid_argument (std::string ("no parameter \"") + id + "\"");
}
