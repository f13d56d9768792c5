#pragma once

#include "dsp/VoiceSweep.h"

#include <array>
#include <cstdint>
#include <vector>

/** A small picture of the chorus at work, for a host to show in its mixer
    strip: one cycle of the sweep that the oscillators give the voices' delays,
    with a marker where each voice's delay is now, and the two output meters
    beside it, in the plug-in window's colours.

    Drawn by hand into pixels of its own, in cairo's ARGB32 format
    (premultiplied alpha, one native-endian word per pixel), which it keeps
    from the first drawing on: drawing again allocates nothing.
*/
class SweepPicture
{
public:
    /** The voices shown: voice 1 (channel 0), voice 2 (both channels) and voice 3 (channel 1). */
    static constexpr int numVoices = 3;

    /** The largest picture drawn; a host that offers more gets this. */
    static constexpr int largestWidth = 512;
    static constexpr int largestHeight = 320;

    /** What the picture shows. */
    struct Scene
    {
        std::array<VoiceSweep, numVoices> voices {};
        int waveshape = 0;
        /** False while the effect is switched off: the sweep stands still, dimmed, without markers. */
        bool engaged = true;
        /** The output's linear peak levels, channel 0 and 1. */
        std::array<float, 2> meterLevels {};

        /** Whether the two scenes could look different: anything but a
            change far below a pixel of the largest picture.
        */
        bool differsVisiblyFrom (const Scene& other) const noexcept;
    };

    struct Size
    {
        int width = 0, height = 0;
    };

    /** The size drawn within a host's width and height: 5 : 3 where the
        height allows, and never beyond the largest picture.
    */
    static Size sizeFor (int maxWidth, int maxHeight) noexcept;

    /** Where things are in a picture of a size. */
    struct Layout
    {
        /** The sweep's area, and the two meters', as left, top, right, bottom. */
        std::array<int, 4> sweep {}, leftMeter {}, rightMeter {};
        /** The marker's radius, and the thickness of the frames around the sweep and the meters, in pixels. */
        float markerRadius = 0.0f;
        int border = 1;
    };
    static Layout layoutFor (Size size) noexcept;

    /** Where a voice's marker is drawn in a picture of a size: its centre's x and y. */
    static std::array<float, 2> markerPosition (const Scene& scene, int voice, Size size) noexcept;

    /** Draws a scene at sizeFor (maxWidth, maxHeight) and returns the first
        pixel, or null where that size has no pixel. The pixels are rows of
        width words, valid until the next drawing.
    */
    const uint32_t* draw (const Scene& scene, int maxWidth, int maxHeight);

    /** A point of a sweep's line, and whether the line runs to it from the point before. */
    struct LinePoint
    {
        float x = 0.0f, y = 0.0f;
        bool joined = false;
    };

private:
    void drawSweep (const Scene& scene, Size size);
    void strokeLine (int numPoints, float thickness, uint32_t colour, Size size);

    std::vector<uint32_t> pixels;
    /** A line's coverage of each pixel, so that where its segments overlap it is laid on once. */
    std::vector<float> coverage;
    std::vector<LinePoint> line;
};
