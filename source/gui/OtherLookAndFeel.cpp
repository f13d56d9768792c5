/*
 * Gives the plug-in window its look: the constructor sets the colour scheme, and the overrides
 * draw square buttons, pictograms in place of certain button texts, the combo box placeholder, bar
 * sliders and rotary knobs. drawButtonText turns a button's text into a drawing through
 * PictogramFrame and the helpers in the anonymous namespace. drawLinearSlider draws the background
 * and wave through drawLinearSliderBackground and drawLfoPath, then the bar thumb placed by
 * getBarThumbLeft. drawRotarySlider takes its layout from getKnobGeometry. The static helpers
 * depend only on their arguments, so they can be called without an instance.
 */
#include "gui/OtherLookAndFeel.h"

#include "gui/Palette.h"

#include <initializer_list>
#include <utility>

namespace
{
const juce::Colour teal { Palette::teal };
const juce::Colour slate { Palette::slate };
// Its alpha is zero, so outlines and backgrounds given this colour draw nothing and what lies
// behind shows through.
const juce::Colour invisible { 0x00ffffff };
const juce::Colour waveColour { Palette::wave };

// Pixels left empty on each side of a knob's area: a 100-pixel-wide area leaves 80 for the knob.
constexpr int knobMargin = 10;
// Shared by drawLinearSlider, which draws the thumb, and getBarThumbLeft, which places it.
constexpr float barThumbWidth = 10.0f;

/** Maps fractions of a button's size, inset by half a pixel on each side, to
    its pixels. Each product is formed in double precision and rounded once.
*/
struct PictogramFrame
{
    // Set by drawButtonText to the button's size less one pixel, clamped at zero.
    double width, height;

    juce::Point<float> at (double a, double b) const
    {
        // For example, with width 39, a = 0.2 gives x = 7.8.
        return { (float) (a * width), (float) (b * height) };
    }
};

// The first pair starts the path and each later pair adds a straight segment; an empty list gives
// an empty path.
juce::Path createPolyline (const PictogramFrame& frame, std::initializer_list<std::pair<double, double>> points)
{
    juce::Path path;
    bool first = true;

    for (const auto& [a, b] : points)
    {
        if (first)
            path.startNewSubPath (frame.at (a, b));
        else
            path.lineTo (frame.at (a, b));

        first = false;
    }

    return path;
}

// Two quadratic halves meet at the centre (0.5, 0.5), one bowing up and one down, from the same
// start and end points the triangle uses.
juce::Path createSinePictogram (const PictogramFrame& frame)
{
    juce::Path path;
    path.startNewSubPath (frame.at (0.2, 0.55));
    path.quadraticTo (frame.at (0.4, 0.05), frame.at (0.5, 0.5));
    path.quadraticTo (frame.at (0.6, 0.95), frame.at (0.8, 0.45));
    return path;
}

/** A clock face filled clockwise from twelve o'clock up to the end angle. */
void drawClockFace (juce::Graphics& g, const PictogramFrame& frame, const juce::PathStrokeType& stroke, float endAngle)
{
    const auto topLeft = frame.at (0.225, 0.225);
    // Used as the face's width and height, so the face spans 0.225 to 0.825 of the frame: on a
    // 39-pixel frame it starts at 8.775 and is 23.4 wide.
    const auto extent = frame.at (0.6, 0.6);
    const juce::Rectangle<float> face { topLeft.x, topLeft.y, extent.x, extent.y };

    juce::Path pie;
    // An inner proportion of zero makes a solid wedge rather than a ring.
    pie.addPieSegment (face, 0.0f, endAngle, 0.0f);

    juce::Path ring;
    ring.addEllipse (face);

    // The ring is stroked after the fill so the outline lies over the wedge's edge.
    g.fillPath (pie);
    g.strokePath (ring, stroke);
}
} // namespace

OtherLookAndFeel::OtherLookAndFeel()
{
    // The transparent text box colours let the slider's own background show behind its value text.
    setColour (juce::Slider::textBoxOutlineColourId, invisible);
    setColour (juce::Slider::textBoxBackgroundColourId, invisible);
    setColour (juce::Slider::rotarySliderOutlineColourId, teal);
    setColour (juce::Slider::backgroundColourId, teal);
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::white);
    setColour (juce::Slider::textBoxTextColourId, slate);
    setColour (juce::Slider::thumbColourId, slate);
    setColour (juce::Label::textColourId, slate);
    setColour (juce::TextButton::buttonColourId, teal);
    // A toggled-on text button shows slate where one that is off shows teal.
    setColour (juce::TextButton::buttonOnColourId, slate);
    setColour (juce::ComboBox::outlineColourId, invisible);
    setColour (juce::PopupMenu::backgroundColourId, teal);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, slate);
}

OtherLookAndFeel::~OtherLookAndFeel() = default;

juce::Path OtherLookAndFeel::getTickShape (float)
{
    // The current preset is not marked in the menu.
    return {};
}

void OtherLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                             juce::Button& button,
                                             const juce::Colour& backgroundColour,
                                             bool shouldDrawButtonAsHighlighted,
                                             bool shouldDrawButtonAsDown)
{
    // Inset by half a pixel so the 1-pixel outline falls on whole pixels: a 40 by 30 button gives
    // a 39 by 29 rectangle at (0.5, 0.5). The clamp keeps a zero-sized button from getting a
    // negative size.
    const juce::Rectangle<float> bounds {
        0.5f, 0.5f, (float) juce::jmax (0, button.getWidth() - 1), (float) juce::jmax (0, button.getHeight() - 1)
    };

    // Keyboard focus on the button or any of its children raises the saturation by a tenth.
    auto colour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.1f : 1.0f);

    if (!button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    // Pressed is tested first, so a pressed and hovered button gets the stronger 0.2 contrast.
    if (shouldDrawButtonAsDown)
        colour = colour.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.contrasting (0.05f);

    g.setColour (colour);
    g.fillRect (bounds);

    juce::Path outline;
    outline.addRectangle (bounds);
    // The constructor sets this colour transparent, so no outline shows unless the button sets its
    // own.
    g.setColour (button.findColour (juce::ComboBox::outlineColourId));
    g.strokePath (outline, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void OtherLookAndFeel::drawButtonText (juce::Graphics& g,
                                       juce::TextButton& button,
                                       bool shouldDrawButtonAsHighlighted,
                                       bool shouldDrawButtonAsDown)
{
    const auto text = button.getButtonText();
    const PictogramFrame frame { (double) juce::jmax (0, button.getWidth() - 1),
                                 (double) juce::jmax (0, button.getHeight() - 1) };
    const juce::PathStrokeType stroke { getPictogramStrokeThickness (button.getWidth()),
                                        juce::PathStrokeType::mitered,
                                        juce::PathStrokeType::butt };

    // Pictograms show the same in every button state: only the background tells them apart.
    g.setColour (juce::Colours::white);

    // These texts act as keys; a button with any other text falls through to the ordinary text
    // drawing at the end.
    if (text == "drawSine")
        g.strokePath (createSinePictogram (frame), stroke);
    else if (text == "drawTri")
        g.strokePath (
            createPolyline (frame, { { 0.2, 0.55 }, { 0.4, 0.275 }, { 0.5, 0.5 }, { 0.6, 0.725 }, { 0.8, 0.45 } }),
            stroke);
    else if (text == "drawRandom")
        g.strokePath (
            createPolyline (
                frame,
                { { 0.2, 0.5 }, { 0.4, 0.5 }, { 0.4, 0.8 }, { 0.6, 0.8 }, { 0.6, 0.3 }, { 0.8, 0.3 }, { 0.8, 0.5 } }),
            stroke);
    else if (text == "drawShort")
        drawClockFace (g, frame, stroke, juce::MathConstants<float>::halfPi);
    else if (text == "drawMed")
        drawClockFace (g, frame, stroke, juce::MathConstants<float>::pi);
    else if (text == "drawLong")
        drawClockFace (g, frame, stroke, 1.5f * juce::MathConstants<float>::pi);
    else
        LookAndFeel_V4::drawButtonText (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void OtherLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    // Always this look's own opaque text colour, whatever the box sets.
    g.setColour (findColour (juce::ComboBox::textColourId));

    const auto font = label.getLookAndFeel().getLabelFont (label);
    g.setFont (font);

    // Text goes inside the label's border so it lines up with the text of a selected item.
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

    // Lines allowed are the area's height over the font's, at least one: 30 pixels of 14-pixel
    // text allows 2.
    g.drawFittedText (box.getTextWhenNothingSelected(),
                      area,
                      label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

void OtherLookAndFeel::drawLinearSlider (juce::Graphics& g,
                                         int x,
                                         int y,
                                         int width,
                                         int height,
                                         float sliderPos,
                                         float minSliderPos,
                                         float maxSliderPos,
                                         juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);

    // Other linear styles get the background and wave but no thumb.
    if (style != juce::Slider::LinearBar && style != juce::Slider::LinearBarVertical)
        return;

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    // Like the wave, the thumb is placed from 0 rather than from x, and spans the full height.
    g.fillRect (
        juce::Rectangle<float> { getBarThumbLeft (width, sliderPos), (float) y, barThumbWidth, (float) height });
}

void OtherLookAndFeel::drawLinearSliderBackground (juce::Graphics& g,
                                                   int x,
                                                   int y,
                                                   int width,
                                                   int height,
                                                   float,
                                                   float,
                                                   float,
                                                   juce::Slider::SliderStyle,
                                                   juce::Slider& slider)
{
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRect (x, y, width, height);

    // The wave gets a zero origin, so it is placed as if the slider's area started at the
    // component's corner.
    drawLfoPath (g, { 0.0f, 0.0f, (float) width, (float) height });
}

void OtherLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                         int x,
                                         int y,
                                         int width,
                                         int height,
                                         float sliderPos,
                                         float rotaryStartAngle,
                                         float rotaryEndAngle,
                                         juce::Slider& slider)
{
    const auto knob = getKnobGeometry (x, y, width, height);
    // For example, angles of -2.5 and 2.5 with sliderPos 0.5 give a value angle of 0.
    const auto valueAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // Areas too small for a disc draw only the arcs.
    if (knob.discRadius > 0.0f)
    {
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        g.fillEllipse (knob.centreX - knob.discRadius,
                       knob.centreY - knob.discRadius,
                       2.0f * knob.discRadius,
                       2.0f * knob.discRadius);
    }

    // Butt ends make the arcs stop exactly at the start and value angles.
    const juce::PathStrokeType stroke { knob.lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::butt };

    juce::Path track;
    track.addCentredArc (
        knob.centreX, knob.centreY, knob.arcRadius, knob.arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    g.strokePath (track, stroke);

    // Stroked over the track in the fill colour, it covers the track up to the value; at sliderPos
    // 0 it has no length.
    juce::Path value;
    value.addCentredArc (
        knob.centreX, knob.centreY, knob.arcRadius, knob.arcRadius, 0.0f, rotaryStartAngle, valueAngle, true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    g.strokePath (value, stroke);
}

void OtherLookAndFeel::drawLfoPath (juce::Graphics& g, const juce::Rectangle<float>& area)
{
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    // Maps fractions of the area's size to pixels, ignoring the area's position.
    const auto at = [w, h] (float a, float b) { return juce::Point<float> { a * w, b * h }; };

    // Half cycles shorten from left to right: the faster oscillator takes over towards the right end.
    juce::Path wave;
    // Half-cycle lengths run 0.17, 0.2, four of 0.1, three of 0.05 and a final 0.04 of the width;
    // control points alternate between 0.1 and 0.9 of the height, giving peaks and troughs.
    wave.startNewSubPath (at (0.03f, 0.5f));
    wave.quadraticTo (at (0.1f, 0.1f), at (0.2f, 0.5f));
    wave.quadraticTo (at (0.3f, 0.9f), at (0.4f, 0.5f));
    wave.quadraticTo (at (0.45f, 0.1f), at (0.5f, 0.5f));
    wave.quadraticTo (at (0.55f, 0.9f), at (0.6f, 0.5f));
    wave.quadraticTo (at (0.65f, 0.1f), at (0.7f, 0.5f));
    wave.quadraticTo (at (0.75f, 0.9f), at (0.8f, 0.5f));
    wave.quadraticTo (at (0.825f, 0.1f), at (0.85f, 0.5f));
    wave.quadraticTo (at (0.875f, 0.9f), at (0.9f, 0.5f));
    wave.quadraticTo (at (0.925f, 0.1f), at (0.95f, 0.5f));
    wave.quadraticTo (at (0.975f, 0.9f), at (0.99f, 0.5f));

    g.setColour (waveColour);
    // At least 2 pixels, otherwise half a percent of the width: 600 pixels give 3.
    g.strokePath (wave,
                  juce::PathStrokeType (
                      juce::jmax (2.0f, 0.005f * w), juce::PathStrokeType::beveled, juce::PathStrokeType::rounded));
}

OtherLookAndFeel::KnobGeometry OtherLookAndFeel::getKnobGeometry (int x, int y, int width, int height)
{
    // The margin comes off both sides and the result is clamped at zero. For a 100 by 80 area: w
    // 80, h 60, centre 50 and 40 in from the corner, radius 30, thickness 5.5, line width 5.5, arc
    // radius 27.25, disc radius 24.5.
    const auto w = (float) juce::jmax (0, width - 2 * knobMargin);
    const auto h = (float) juce::jmax (0, height - 2 * knobMargin);

    KnobGeometry knob;
    knob.centreX = (float) (x + knobMargin) + w / 2.0f;
    knob.centreY = (float) (y + knobMargin) + h / 2.0f;
    knob.radius = juce::jmin (w, h) / 2.0f;
    knob.thickness = juce::jmax (5.5f, 0.035f * w);
    // Small knobs thin the arcs: radius 8 gives line width 4 while thickness stays 5.5, leaving a
    // disc radius of 2.5.
    knob.lineWidth = juce::jmin (knob.thickness, knob.radius / 2.0f);
    // The stroke is centred on this radius, so its outer edge meets the knob's outer radius.
    knob.arcRadius = knob.radius - knob.lineWidth / 2.0f;
    // Zero or negative for knobs with radius up to 5.5; drawRotarySlider then draws no disc.
    knob.discRadius = knob.radius - knob.thickness;
    return knob;
}

float OtherLookAndFeel::getBarThumbLeft (int width, float sliderPos)
{
    const auto halfThumb = barThumbWidth / 2.0f;

    // At the right end the thumb sticks 2 pixels out of the bar, so 8 of its pixels show.
    if (sliderPos + halfThumb > (float) width)
        return (float) width - 8.0f;

    if (sliderPos - halfThumb < 0.0f)
        return 0.0f;

    return sliderPos - halfThumb;
}

float OtherLookAndFeel::getPictogramStrokeThickness (int buttonWidth)
{
    // 7.5% of the width less one, at least 2: a 41-pixel button gives 3, a 20-pixel button gives
    // 2.
    return (float) juce::jmax (2.0, 0.075 * (double) juce::jmax (0, buttonWidth - 1));
}
