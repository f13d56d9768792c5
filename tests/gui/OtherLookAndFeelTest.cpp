/*
 * Tests OtherLookAndFeel in two ways. Its static geometry helpers are checked against worked
 * numbers. Its drawing methods are run on a TextButton, a Slider or a bare Graphics, and the
 * resulting pixels are compared with the colours below. Buttons go through paintButton, which sets
 * size, text, toggle, state and enabled before painting the whole component. Slider drawing goes
 * through paintSlider, which gives a lambda a Graphics on a transparent image so that it calls one
 * drawing method with explicit bounds. Texts that exactly match six pictogram names are drawn as
 * white pictograms, and any other text is drawn as text.
 */
#include "gui/OtherLookAndFeel.h"

#include "PixelTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace
{
const juce::Colour teal { 0xff62aab1 };
const juce::Colour slate { 0xff2e3e40 };
const juce::Colour white { 0xffffffff };
// An untouched pixel of a cleared ARGB image reads as this.
const juce::Colour transparent { 0x00000000 };

// The framework's default rotary travel, which the window's knobs keep.
constexpr float rotaryStart = 1.2f * juce::MathConstants<float>::pi;
// The travel runs from 1.2π to 2.8π, a span of 1.6π, which leaves a 0.4π gap centred on the
// bottom.
constexpr float rotaryEnd = 2.8f * juce::MathConstants<float>::pi;

using Fraction = std::pair<double, double>;

class OtherLookAndFeelTest : public testing::Test
{
protected:
    // Button and slider are declared after lookAndFeel, so they are destroyed first and never
    // point at a destroyed look-and-feel.
    OtherLookAndFeelTest()
    {
        button.setLookAndFeel (&lookAndFeel);
        slider.setLookAndFeel (&lookAndFeel);
    }

    /** Paints a button of the given size and text in the given state. */
    juce::Image paintButton (int width,
                             int height,
                             const juce::String& text,
                             bool on,
                             juce::Button::ButtonState state = juce::Button::buttonNormal,
                             bool enabled = true)
    {
        button.setSize (width, height);
        button.setButtonText (text);
        // dontSendNotification, so setting the toggle here runs no listeners.
        button.setToggleState (on, juce::dontSendNotification);
        button.setState (state);
        button.setEnabled (enabled);
        return paintToImage (button);
    }

    juce::Image paintSlider (int width, int height, std::function<void (juce::Graphics&)> draw)
    {
        // True clears the image, so anything the draw call skips reads as transparent.
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        draw (g);
        return image;
    }

    OtherLookAndFeel lookAndFeel;
    juce::TextButton button;
    juce::Slider slider;
};
} // namespace

TEST_F (OtherLookAndFeelTest, KnobGeometryFollowsTheArea)
{
    struct Case
    {
        int width, height;
        float radius, thickness, lineWidth, arcRadius, discRadius;
    };

    // Below 31 pixels the line width is capped at half the radius.
    const Case cases[] = { { 210, 124, 52.0f, 6.65f, 6.65f, 48.675f, 45.35f },
                           { 120, 84, 32.0f, 5.5f, 5.5f, 29.25f, 26.5f },
                           { 40, 40, 10.0f, 5.5f, 5.0f, 7.5f, 4.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // The offsets 7 and 3 must move only the centre, not the sizes.
        const auto knob = OtherLookAndFeel::getKnobGeometry (7, 3, c.width, c.height);

        // In every row the radius is half the smaller side less 10 (62 - 10 = 52), arcRadius is
        // radius less half the line width (52 - 3.325 = 48.675), and discRadius is radius less the
        // thickness (52 - 6.65 = 45.35; 10 - 5.5 = 4.5).
        EXPECT_NEAR (knob.radius, c.radius, 1e-4f);
        EXPECT_NEAR (knob.thickness, c.thickness, 1e-4f);
        EXPECT_NEAR (knob.lineWidth, c.lineWidth, 1e-4f);
        EXPECT_NEAR (knob.arcRadius, c.arcRadius, 1e-4f);
        EXPECT_NEAR (knob.discRadius, c.discRadius, 1e-4f);
        EXPECT_FLOAT_EQ (knob.centreX, 7.0f + (float) c.width / 2.0f);
        EXPECT_FLOAT_EQ (knob.centreY, 3.0f + (float) c.height / 2.0f);
    }
}

TEST_F (OtherLookAndFeelTest, BarThumbIsCentredOnTheValueButKeptInTheBar)
{
    struct Case
    {
        float sliderPos, left;
    };

    // Within 5 pixels of the right end the thumb sticks 2 pixels out, so 8 of them show.
    const Case cases[] = { { 0.0f, 0.0f },   { 4.0f, 0.0f },   { 5.0f, 0.0f },   { 45.0f, 40.0f },
                           { 85.0f, 80.0f }, { 85.5f, 82.0f }, { 88.0f, 82.0f }, { 90.0f, 82.0f } };

    // Away from the ends the thumb's left edge is the position less 5, so 45 gives 40 and the
    // 10-pixel thumb is centred on it; from 85.5 on, the left edge stays at 82.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (OtherLookAndFeel::getBarThumbLeft (90, c.sliderPos), c.left) << "position " << c.sliderPos;
}

TEST_F (OtherLookAndFeelTest, PictogramStrokeGrowsWithTheButtonWidthFromAMinimumOfTwo)
{
    // Both values above the floor fit 0.075 times one less than the width: 0.075 × 29 = 2.175 and
    // 0.075 × 99 = 7.425. At a width of 20 this gives 1.425, so the minimum of 2 applies.
    EXPECT_FLOAT_EQ (OtherLookAndFeel::getPictogramStrokeThickness (30), 2.175f);
    EXPECT_FLOAT_EQ (OtherLookAndFeel::getPictogramStrokeThickness (100), 7.425f);
    EXPECT_FLOAT_EQ (OtherLookAndFeel::getPictogramStrokeThickness (20), 2.0f);
    EXPECT_FLOAT_EQ (OtherLookAndFeel::getPictogramStrokeThickness (0), 2.0f);
}

TEST_F (OtherLookAndFeelTest, TextButtonBackgroundShowsStateAndHasSquareCorners)
{
    struct Case
    {
        const char* name;
        bool on;
        juce::Button::ButtonState state;
        bool enabled;
        juce::Colour expected;
    };

    // Hovering shifts the colour by contrasting 0.05, pressing shifts it by 0.2, and disabling
    // halves the alpha, for both the off teal and the on slate.
    const Case cases[] = {
        { "off", false, juce::Button::buttonNormal, true, teal },
        { "on", true, juce::Button::buttonNormal, true, slate },
        { "off hovered", false, juce::Button::buttonOver, true, teal.contrasting (0.05f) },
        { "on hovered", true, juce::Button::buttonOver, true, slate.contrasting (0.05f) },
        { "off pressed", false, juce::Button::buttonDown, true, teal.contrasting (0.2f) },
        { "on pressed", true, juce::Button::buttonDown, true, slate.contrasting (0.2f) },
        { "off disabled", false, juce::Button::buttonNormal, false, teal.withMultipliedAlpha (0.5f) },
        { "on disabled", true, juce::Button::buttonNormal, false, slate.withMultipliedAlpha (0.5f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // No text, so only the background is sampled.
        const auto image = paintButton (40, 30, {}, c.on, c.state, c.enabled);

        // Rounded corners would leave (1, 1) and (38, 28) uncovered.
        for (const auto& [x, y] : { std::pair { 20, 15 }, { 1, 1 }, { 38, 28 } })
            EXPECT_TRUE (pixelNear (image, x, y, c.expected));
    }
}

TEST_F (OtherLookAndFeelTest, ButtonOutlineShowsOnlyInTheButtonsOwnColour)
{
    // The fill starts half a pixel in, so the edge column is half covered.
    const auto plain = paintButton (40, 30, {}, false);
    // An alpha of 128 means the edge column is half covered by the teal fill; no other outline
    // colour shows.
    EXPECT_TRUE (pixelNear (plain, 0, 15, teal.withAlpha ((juce::uint8) 128), 2));

    // An outline appears only once the button itself carries the ComboBox outline colour; it then
    // covers every edge while the middle stays teal.
    button.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);
    const auto outlined = paintButton (40, 30, {}, false);
    for (const auto& [x, y] : { std::pair { 0, 15 }, { 39, 15 }, { 20, 0 }, { 20, 29 } })
        EXPECT_TRUE (pixelNear (outlined, x, y, juce::Colours::red));
    EXPECT_TRUE (pixelNear (outlined, 20, 15, teal));
}

TEST_F (OtherLookAndFeelTest, PictogramsAreWhiteInEveryButtonState)
{
    struct Case
    {
        const char* text;
        std::vector<Fraction> stroked;
        std::vector<Fraction> empty;
    };

    // Quadrants of the clock face, well inside the ring.
    const Fraction upperRight { 0.645, 0.405 }, lowerRight { 0.645, 0.645 }, lowerLeft { 0.405, 0.645 },
        upperLeft { 0.405, 0.405 };
    // Each ring point lies 0.3 of the size from the clock's centre at (0.525, 0.525), one at each
    // compass point.
    const std::vector<Fraction> ring { { 0.525, 0.225 }, { 0.825, 0.525 }, { 0.525, 0.825 }, { 0.225, 0.525 } };
    // Appends the ring so each clock case also checks its circle.
    const auto withRing = [&ring] (std::vector<Fraction> points)
    {
        points.insert (points.end(), ring.begin(), ring.end());
        return points;
    };

    // drawShort, drawMed and drawLong stroke one, two and three quadrants clockwise from the upper
    // right; the remaining quadrants must show the background.
    const Case cases[] = {
        { "drawSine",
          { { 0.375, 0.2875 }, { 0.5, 0.5 }, { 0.625, 0.7125 } },
          { { 0.5, 0.8 }, { 0.25, 0.25 }, { 0.1, 0.55 } } },
        { "drawTri",
          { { 0.4, 0.275 }, { 0.3, 0.4125 }, { 0.5, 0.5 }, { 0.6, 0.725 } },
          { { 0.5, 0.8 }, { 0.4, 0.6 } } },
        { "drawRandom",
          { { 0.3, 0.5 }, { 0.4, 0.65 }, { 0.5, 0.8 }, { 0.7, 0.3 }, { 0.8, 0.4 } },
          { { 0.5, 0.5 }, { 0.3, 0.3 } } },
        { "drawShort", withRing ({ upperRight }), { lowerRight, lowerLeft, upperLeft } },
        { "drawMed", withRing ({ upperRight, lowerRight }), { lowerLeft, upperLeft } },
        { "drawLong", withRing ({ upperRight, lowerRight, lowerLeft }), { upperLeft } },
    };

    struct State
    {
        const char* name;
        bool on;
        juce::Button::ButtonState state;
        bool enabled;
        juce::Colour background;
    };

    // Only the background differs between states; the pictogram is expected in white even when
    // disabled, where the background is half transparent.
    const State states[] = {
        { "off", false, juce::Button::buttonNormal, true, teal },
        { "on", true, juce::Button::buttonNormal, true, slate },
        { "on pressed", true, juce::Button::buttonDown, true, slate.contrasting (0.2f) },
        { "off disabled", false, juce::Button::buttonNormal, false, teal.withMultipliedAlpha (0.5f) }
    };

    // W = H = 99, so a fraction lands in pixel floor (fraction * 99).
    const auto pixel = [] (double fraction) { return (int) (fraction * 99.0); };

    for (const auto& c : cases)
    {
        for (const auto& s : states)
        {
            SCOPED_TRACE (juce::String (c.text) + ", " + s.name);
            // At 100 by 100 the pictogram's area is 99 pixels each way.
            const auto image = paintButton (100, 100, c.text, s.on, s.state, s.enabled);

            for (const auto& [a, b] : c.stroked)
                EXPECT_TRUE (pixelNear (image, pixel (a), pixel (b), white));

            for (const auto& [a, b] : c.empty)
                EXPECT_TRUE (pixelNear (image, pixel (a), pixel (b), s.background));
        }
    }
}

TEST_F (OtherLookAndFeelTest, ZeroWidthButtonCollapsesItsPictogramToTheLeftEdge)
{
    // Drawn straight into a 10 by 40 image, so the pixels next to a zero-width button can be
    // inspected.
    juce::Image image (juce::Image::ARGB, 10, 40, true);
    juce::Graphics g (image);
    button.setSize (0, 32);
    button.setButtonText ("drawTri");
    // Only the text or pictogram is drawn, with no background, so every other pixel stays
    // transparent.
    lookAndFeel.drawButtonText (g, button, false, false);

    // The minimum stroke of 2 pixels straddles x = 0.
    EXPECT_TRUE (pixelNear (image, 0, 15, white));
    // The stroke spans x from -1 to 1, so pixel 1 is not touched.
    EXPECT_TRUE (pixelNear (image, 1, 15, transparent));
}

TEST_F (OtherLookAndFeelTest, OtherTextsAreDrawnAsText)
{
    // Any difference from the six names, case or a trailing space included, means plain text.
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);

    for (const auto* text : { "drawsine", "drawSine ", "DrawMed", "drawLongs", "Sine" })
    {
        SCOPED_TRACE (text);
        const auto image = paintButton (100, 100, text, false);

        int whitePixels = 0, textPixels = 0;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto colour = image.getPixelAt (x, y);
                whitePixels += colour == white ? 1 : 0;
                // Counts strongly red pixels as text; anti-aliased edges that fall below the
                // thresholds are not counted.
                textPixels += colour.getRed() > 200 && colour.getGreen() < 80 && colour.getBlue() < 80 ? 1 : 0;
            }
        }

        // Not one exactly white pixel, so no pictogram was drawn, yet some red, so the text was.
        EXPECT_EQ (whitePixels, 0);
        EXPECT_GT (textPixels, 0);
    }
}

TEST_F (OtherLookAndFeelTest, EmptyComboBoxTextIsOpaqueWhiteWhateverTheBoxSets)
{
    juce::ComboBox box;
    box.setTextWhenNothingSelected ("Choose a preset");
    // The box's own red text colour must be ignored.
    box.setColour (juce::ComboBox::textColourId, juce::Colours::red);

    // Large enough for glyph stems that cover whole pixels.
    juce::Label label;
    label.setFont (juce::Font (40.0f));
    label.setBounds (0, 0, 400, 60);
    label.setJustificationType (juce::Justification::centred);

    juce::Image image (juce::Image::ARGB, 400, 60, true);
    {
        juce::Graphics g (image);
        // Drawn directly with the label's font and bounds, so only the look-and-feel picks the
        // colour.
        lookAndFeel.drawComboBoxTextWhenNothingSelected (g, box, label);
    }

    int opaqueWhite = 0, reddish = 0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto colour = image.getPixelAt (x, y);
            opaqueWhite += colour == white ? 1 : 0;
            // Counts any visible pixel with less green than red, which even faint red
            // anti-aliasing would produce.
            reddish += colour.getAlpha() > 0 && colour.getGreen() < colour.getRed() ? 1 : 0;
        }
    }

    EXPECT_GT (opaqueWhite, 0);
    EXPECT_EQ (reddish, 0);
}

TEST_F (OtherLookAndFeelTest, MenusShowNoTick)
{
    const auto paintItem = [this] (bool ticked)
    {
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        juce::Graphics g (image);
        // The same item is painted ticked and unticked; identical images mean the tick adds
        // nothing.
        lookAndFeel.drawPopupMenuItem (
            g, { 0, 0, 200, 24 }, false, true, false, ticked, false, "Tape Wobble", {}, nullptr, nullptr);
        return image;
    };

    EXPECT_TRUE (imagesEqual (paintItem (true), paintItem (false)));
}

TEST_F (OtherLookAndFeelTest, KnobDrawsDiscTrackAndValueArc)
{
    struct Case
    {
        float position;
        juce::Colour nineOClock, threeOClock;
    };

    // 9 o'clock lies on the first half of the travel, 3 o'clock on the second.
    const Case cases[] = { { 0.0f, teal, teal }, { 0.5f, white, teal }, { 1.0f, white, white } };

    // Area (5, 7, 210, 124): centre (110, 69), ring from 45.35 to 52 about it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        const auto image = paintSlider (
            230,
            140,
            [this, &c] (juce::Graphics& g)
            { lookAndFeel.drawRotarySlider (g, 5, 7, 210, 124, c.position, rotaryStart, rotaryEnd, slider); });

        // At position 0.5 the value arc covers only the first half of the travel, so 9 o'clock is
        // white and 3 o'clock is still the teal track.
        EXPECT_TRUE (pixelNear (image, 110 - 49, 69, c.nineOClock));
        EXPECT_TRUE (pixelNear (image, 110 + 48, 69, c.threeOClock));
        // Everything within discRadius 45.35 is the slate disc, so 40 pixels out is still on it.
        EXPECT_TRUE (pixelNear (image, 110, 69, slate));
        EXPECT_TRUE (pixelNear (image, 110 + 40, 69, slate));

        // Outside the ring and in the gap at the bottom of the travel nothing is drawn.
        EXPECT_TRUE (pixelNear (image, 110 - 55, 69, transparent));
        // 49 pixels below the centre falls in the gap at the bottom of the travel.
        EXPECT_TRUE (pixelNear (image, 110, 69 + 49, transparent));
    }
}

TEST_F (OtherLookAndFeelTest, BarDrawsBackgroundThenWaveThenThumb)
{
    // The wave colour is a translucent white laid over the teal background.
    const juce::Colour wave = teal.overlaidWith (juce::Colour (0xb2ffffff));

    // At a width of 1000 the wave is 5 pixels thick; its first crest is at (107.5, 30).
    const auto image = paintSlider (
        1000,
        100,
        [this] (juce::Graphics& g)
        { lookAndFeel.drawLinearSlider (g, 0, 0, 1000, 100, 500.0f, 0.0f, 1000.0f, juce::Slider::LinearBar, slider); });

    // Rows 28 and 31 lie inside the five-pixel stroke around the crest at y 30, while rows 26 and
    // 34 lie outside it and show background.
    EXPECT_TRUE (pixelNear (image, 107, 28, wave, 3));
    EXPECT_TRUE (pixelNear (image, 107, 31, wave, 3));
    EXPECT_TRUE (pixelNear (image, 107, 26, teal));
    EXPECT_TRUE (pixelNear (image, 107, 34, teal));
    EXPECT_TRUE (pixelNear (image, 107, 60, teal));

    // The wave crosses the centre line under the thumb.
    EXPECT_TRUE (pixelNear (image, 500, 50, slate));
    // Position 500 puts the thumb at x 495 to 504; drawn last, it covers the wave and the full
    // height down to row 99.
    EXPECT_TRUE (pixelNear (image, 498, 99, slate));
}

TEST_F (OtherLookAndFeelTest, BarThumbCoversTenPixelsAndOverhangsAtTheRightEnd)
{
    struct Case
    {
        float position;
        int first, last;
    };

    // Positions 0, 45 and 88 give left edges 0, 40 and 82, as getBarThumbLeft does; at 88 the
    // thumb ends at 91, past the 90-wide bar, so the image is 100 wide.
    const Case cases[] = { { 0.0f, 0, 9 }, { 45.0f, 40, 49 }, { 88.0f, 82, 91 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        const auto image =
            paintSlider (100,
                         32,
                         [this, &c] (juce::Graphics& g) {
                             lookAndFeel.drawLinearSlider (
                                 g, 0, 0, 90, 32, c.position, 0.0f, 90.0f, juce::Slider::LinearBar, slider);
                         });

        // Row 31 lies below the wave.
        EXPECT_TRUE (pixelNear (image, c.first, 31, slate));
        EXPECT_TRUE (pixelNear (image, c.last, 31, slate));
        // At position 0 there is no pixel to the left to check.
        if (c.first > 0)
        {
            EXPECT_TRUE (pixelNear (image, c.first - 1, 31, teal));
        }
        // The next pixel is not slate, so the thumb is exactly ten pixels wide.
        EXPECT_FALSE (pixelNear (image, c.last + 1, 31, slate));
    }
}

TEST_F (OtherLookAndFeelTest, NonBarLinearStylesGetNoThumb)
{
    const auto image = paintSlider (
        90,
        32,
        [this] (juce::Graphics& g) {
            lookAndFeel.drawLinearSlider (g, 0, 0, 90, 32, 45.0f, 0.0f, 90.0f, juce::Slider::LinearHorizontal, slider);
        });

    // Where a bar would put its thumb, row 31 stays teal background.
    EXPECT_TRUE (pixelNear (image, 45, 31, teal));
}
