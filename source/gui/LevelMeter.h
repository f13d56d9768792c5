#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A vertical output level bar rising from the bottom edge. Green fills the
    lower half; above it the bar turns yellow, orange and red towards the top.
*/
class LevelMeter : public juce::Component
{
public:
    ~LevelMeter() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Height of the bar as a fraction of the meter's height: 0 empty, 1 full.
        Neither clamped nor smoothed; the owner repaints after changing it.
    */
    float level = 0.0f;
};
