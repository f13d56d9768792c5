#include "gui/LevelMeter.h"

LevelMeter::~LevelMeter() = default;

void LevelMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (juce::Colour (0xff98c3f3));

    // The gradient spans the upper half only, so the lower half of any bar is green.
    juce::ColourGradient gradient {
        juce::Colours::red, 0.0f, 0.0f, juce::Colours::green, 0.0f, (float) (0.5 * h), false
    };
    gradient.addColour (0.66, juce::Colours::yellow);
    gradient.addColour (0.33, juce::Colours::orange);

    // A level above 1 overshoots the top edge and is clipped there.
    const auto barHeight = level * h;
    g.setGradientFill (gradient);
    g.fillRect (juce::Rectangle<float> { 0.0f, h - barHeight, w, barHeight });

    g.setColour (juce::Colour (0xff2e3e40));
    g.drawRect (juce::Rectangle<float> { 0.0f, 0.0f, w, h }, 2.0f);
}

void LevelMeter::resized()
{
    // Painting works from the current size; there is nothing to lay out.
}
