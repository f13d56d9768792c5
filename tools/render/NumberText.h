#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <locale>
#include <optional>
#include <sstream>

/** Strict reading of numbers typed on the command line: the whole text must be
    the number, so "4.5ms", "1,5" or "nan" are refused rather than half read.
*/
namespace NumberText
{
/** A finite decimal number such as "4.5", "-12", ".5" or "1e-3", in any locale. */
inline std::optional<double> parseDecimal (const juce::String& text)
{
    std::istringstream stream (text.toStdString());
    stream.imbue (std::locale::classic());

    double value = 0.0;
    stream >> std::noskipws >> value;

    if (stream.fail() || !stream.eof() || !std::isfinite (value))
        return std::nullopt;

    return value;
}

/** A whole number of at most nine digits, without a sign. */
inline std::optional<int> parseCount (const juce::String& text)
{
    if (text.isEmpty() || text.length() > 9 || !text.containsOnly ("0123456789"))
        return std::nullopt;

    return text.getIntValue();
}
} // namespace NumberText
