#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in window's look: a teal, slate and white palette, square text
    buttons, tickless menus, disc-and-arc knobs, white pictograms in place of
    the shape and range buttons' texts, and the LFO Blend bar with its wave.
*/
class OtherLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Where the parts of a rotary knob go within its area. */
    struct KnobGeometry
    {
        float centreX = 0.0f, centreY = 0.0f;
        float radius = 0.0f;     // R: the outer edge of the ring
        float thickness = 0.0f;  // T: the ring's nominal thickness, set by the width alone
        float lineWidth = 0.0f;  // L: the arcs' stroke width, at most R / 2
        float arcRadius = 0.0f;  // A: the radius the arcs are stroked along
        float discRadius = 0.0f; // R - T
    };

    OtherLookAndFeel();
    ~OtherLookAndFeel() override;

    juce::Path getTickShape (float height) override;

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;

    /** Draws the pictogram that the button's text names, or else the text itself. */
    void drawButtonText (juce::Graphics& g,
                         juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label) override;

    /** Draws the background and wave, and for bar styles the thumb on top. */
    void drawLinearSlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float minSliderPos,
                           float maxSliderPos,
                           juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;

    void drawLinearSliderBackground (juce::Graphics& g,
                                     int x,
                                     int y,
                                     int width,
                                     int height,
                                     float sliderPos,
                                     float minSliderPos,
                                     float maxSliderPos,
                                     juce::Slider::SliderStyle style,
                                     juce::Slider& slider) override;

    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) override;

    /** Strokes the fixed wave picture of the LFO Blend bar; only the area's size is used. */
    void drawLfoPath (juce::Graphics& g, const juce::Rectangle<float>& area);

    /** The knob layout for a knob drawn into the area (x, y, width, height). */
    static KnobGeometry getKnobGeometry (int x, int y, int width, int height);

    /** The left edge of the 10-pixel bar thumb for a bar of the given width. */
    static float getBarThumbLeft (int width, float sliderPos);

    /** The stroke thickness of the pictograms on a button of the given width. */
    static float getPictogramStrokeThickness (int buttonWidth);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OtherLookAndFeel)
};
