#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

/** A one-line progress bar for a terminal. Nothing is drawn until the work has
    run for a moment, so that quick jobs print nothing at all.
*/
class ProgressBar
{
public:
    /** Draws on the stream only when enabled, for example when it is a terminal. */
    ProgressBar (std::ostream& streamToUse, bool enabled);

    /** Shows the share done, 0 ... 1. */
    void update (double proportionDone);

    /** Ends the bar's line, if a bar was drawn, so that what follows starts on a line of its own. */
    void finish();

private:
    static constexpr double delayBeforeDrawingMs = 500.0;
    static constexpr int width = 40;

    std::ostream& stream;
    const bool isEnabled;
    const double startTimeMs;
    int percentShown = -1;
};
