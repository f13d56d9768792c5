#include "gui/LevelMeter.h"

#include "gui/Palette.h"

LevelMeter::~LevelMeter() = default;

void LevelMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (juce::Colour (Palette::meterBackground));

    // The gradient spans the upper half only, so the lower half of any bar is green.
    juce::ColourGradient gradient {
        juce::Colour (Palette::meterRed), 0.0f, 0.0f, juce::Colour (Palette::meterGreen), 0.0f, (float) (0.5 * h), false
    };
    gradient.addColour (0.66, juce::Colour (Palette::meterYellow));
    gradient.addColour (0.33, juce::Colour (Palette::meterOrange));

    // A level above 1 overshoots the top edge and is clipped there.
    const auto barHeight = level * h;
    g.setGradientFill (gradient);
    g.fillRect (juce::Rectangle<float> { 0.0f, h - barHeight, w, barHeight });

    g.setColour (juce::Colour (Palette::slate));
    g.drawRect (juce::Rectangle<float> { 0.0f, 0.0f, w, h }, 2.0f);
}

void LevelMeter::resized()
{
    // Painting works from the current size; there is nothing to lay out.
}
