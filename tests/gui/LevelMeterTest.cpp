/*
 * Pixel tests for LevelMeter. Each test paints the meter into an image at a chosen level and
 * checks colours at fixed points. Together they pin down the two-pixel border, the green fill
 * rising from the bottom in step with the level, and the red, orange and yellow gradient near the
 * top. They also check that levels above one are clipped and that every pixel is opaque.
 */
#include "gui/LevelMeter.h"

#include "PixelTestHelpers.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
const juce::Colour background { 0xff98c3f3 };
const juce::Colour border { 0xff2e3e40 };
const juce::Colour green { 0xff008000 };

class LevelMeterTest : public testing::Test
{
protected:
    LevelMeterTest()
    {
        // At 30 by 210, a two-pixel border leaves rows 2 to 207 and columns 2 to 27 inside.
        meter.setBounds (0, 0, 30, 210);
    }

    juce::Image paintAtLevel (float level)
    {
        // Only the level changes between paints; the size stays as the test last set it.
        meter.level = level;
        return paintToImage (meter);
    }

    LevelMeter meter;
};
} // namespace

TEST_F (LevelMeterTest, StartsEmptyInsideItsBorder)
{
    const auto image = paintToImage (meter);

    EXPECT_EQ (meter.level, 0.0f);
    for (const auto y : { 2, 105, 207 })
        EXPECT_TRUE (pixelNear (image, 15, y, background, 0));

    // Two pixels of border on every side.
    for (const auto& [x, y] : { std::pair { 0, 100 }, { 1, 100 }, { 28, 100 }, { 29, 100 }, { 15, 0 }, { 15, 209 } })
        EXPECT_TRUE (pixelNear (image, x, y, border, 0));
    // Column 2 is the first pixel inside the border.
    EXPECT_TRUE (pixelNear (image, 2, 100, background, 0));
}

TEST_F (LevelMeterTest, HalfLevelFillsTheLowerHalfWithGreen)
{
    const auto image = paintAtLevel (0.5f);

    // At level 0.5, row 104 is still background and row 105 is green, so the fill covers the lower
    // half of the inside.
    EXPECT_TRUE (pixelNear (image, 15, 104, background, 0));
    for (const auto y : { 105, 150, 207 })
        EXPECT_TRUE (pixelNear (image, 15, y, green, 0));
}

TEST_F (LevelMeterTest, FullLevelIsRedAtTheTopAndBorderStaysOnTop)
{
    const auto image = paintAtLevel (1.0f);

    // At full level the top row inside the border is pure red, with at most a trace of green.
    const auto top = image.getPixelAt (15, 2);
    EXPECT_EQ (top.getRed(), 255);
    EXPECT_LT (top.getGreen(), 25);
    EXPECT_EQ (top.getBlue(), 0);

    EXPECT_TRUE (pixelNear (image, 15, 207, green, 0));
    // Border pixels keep the border colour even where the fill reaches them, so the border is
    // painted over it.
    EXPECT_TRUE (pixelNear (image, 1, 150, border, 0));
    EXPECT_TRUE (pixelNear (image, 15, 1, border, 0));
}

TEST_F (LevelMeterTest, LevelsAboveOneAreClippedToAFullBar)
{
    const auto full = paintAtLevel (1.0f);

    for (const auto level : { 1.5f, 100.0f })
        EXPECT_TRUE (imagesEqual (paintAtLevel (level), full)) << "level " << level;
}

TEST_F (LevelMeterTest, GradientScalesWithTheMeterHeight)
{
    for (const auto height : { 210, 400 })
    {
        SCOPED_TRACE (height);
        meter.setSize (30, height);
        const auto image = paintAtLevel (1.0f);

        // Orange at 16.5% and yellow at 33% of the height, within 8 per channel, show that the
        // gradient stops scale with the height rather than sitting at fixed pixels.
        EXPECT_TRUE (pixelNear (image, 15, juce::roundToInt (0.165 * height), juce::Colours::orange, 8));
        EXPECT_TRUE (pixelNear (image, 15, juce::roundToInt (0.33 * height), juce::Colours::yellow, 8));
        // Just below the middle, the full bar is already plain green.
        EXPECT_TRUE (pixelNear (image, 15, height / 2 + 1, green, 0));
    }
}

TEST_F (LevelMeterTest, PaintsEveryPixelOpaque)
{
    const auto image = paintAtLevel (0.3f);

    // ASSERT stops at the first translucent pixel instead of reporting thousands.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << "at (" << x << ", " << y << ")";
}
