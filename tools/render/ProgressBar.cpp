/*
 * Draws a one-line text bar that overwrites itself after a carriage return; update redraws only
 * when the whole percent changes, and finish closes the line once a bar has appeared.
 */
#include "render/ProgressBar.h"

#include <iomanip>
#include <string>

ProgressBar::ProgressBar (std::ostream& streamToUse, bool enabled) :
    stream (streamToUse), isEnabled (enabled), startTimeMs (juce::Time::getMillisecondCounterHiRes())
{
}

void ProgressBar::update (double proportionDone)
{
    if (!isEnabled || juce::Time::getMillisecondCounterHiRes() - startTimeMs < delayBeforeDrawingMs)
        return;

    const auto proportion = juce::jlimit (0.0, 1.0, proportionDone);
    const int percent = (int) (proportion * 100.0);
    if (percent == percentShown)
        return;

    percentShown = percent;
    // A proportion of 0.256 gives 10 of the 40 cells filled, while percent reads 25.
    const int filled = (int) (proportion * width);

    stream << "\rRendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '-')
           << "] " << std::setw (3) << percent << "%" << std::flush;
}

void ProgressBar::finish()
{
    if (percentShown >= 0)
        stream << "\n" << std::flush;

    percentShown = -1;
}
