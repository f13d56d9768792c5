#include "gui/SweepPicture.h"

#include "dsp/VoiceOscillators.h"
#include "gui/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Height over width where the host's height allows. */
constexpr double aspect = 0.6;

/** The sweep's area spans the centre delay plus and minus this, in
    milliseconds: half the largest depth, so the depth sets the sweep's height.
*/
constexpr double largestSwingMs = 5.0;

/** Points of a sweep's line per pixel across. */
constexpr int pointsPerPixel = 2;

/** The faster oscillator's phase as the main one's moves by one radian. */
constexpr double fastPerMain = VoiceOscillators::fastLfoRatio;

/** Opacity of the lines of voices 2 and 3, which differ from voice 1's only where the fast oscillator is blended in. */
constexpr uint32_t otherVoicesLine = 0x4cffffff;
/** The dimming over a switched-off sweep. */
constexpr uint32_t switchedOffVeil = (Palette::slate & 0x00ffffff) | 0x99000000;
/** The line through the centre delay. */
constexpr uint32_t centreLine = 0x33ffffff;

/** The phase over which a shape runs through once: 2 pi, or for the random
    shape a whole revolution of the phase, 4 pi, after which it repeats.
*/
double cycleOf (int waveshape) noexcept
{
    return waveshape == 0 || waveshape == 1 ? OscillatorShapes::twoPi : OscillatorShapes::phaseWrap;
}

double positiveRemainder (double value, double divisor) noexcept
{
    const auto remainder = std::fmod (value, divisor);
    return remainder < 0.0 ? remainder + divisor : remainder;
}

/** The distance between two phases around the circle of a revolution. */
double phaseDistance (double a, double b) noexcept
{
    const auto d = positiveRemainder (a - b, OscillatorShapes::phaseWrap);
    return std::min (d, OscillatorShapes::phaseWrap - d);
}

struct Area
{
    int left = 0, top = 0, right = 0, bottom = 0;

    explicit Area (const std::array<int, 4>& edges) :
        left (edges[0]), top (edges[1]), right (edges[2]), bottom (edges[3])
    {
    }
    int width() const
    {
        return std::max (0, right - left);
    }
    int height() const
    {
        return std::max (0, bottom - top);
    }
};

int channelOf (uint32_t argb, int shift)
{
    return (int) ((argb >> shift) & 0xff);
}

/** The colour a fraction of the way from one to another, channel by channel. */
uint32_t between (uint32_t from, uint32_t to, float fraction)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const auto a = (float) channelOf (from, shift), b = (float) channelOf (to, shift);
        result |= (uint32_t) (a + (b - a) * fraction + 0.5f) << shift;
    }
    return result;
}

/** The meter bar's colour at a height: red at the top, through orange and
    yellow to green at the middle, green below.
*/
uint32_t meterColourAt (float fromTop, float meterHeight)
{
    constexpr float stops[] = { 0.0f, 0.33f, 0.66f, 1.0f };
    constexpr uint32_t colours[] = {
        Palette::meterRed, Palette::meterOrange, Palette::meterYellow, Palette::meterGreen
    };

    const auto position = meterHeight > 0.0f ? fromTop / (0.5f * meterHeight) : 1.0f;
    for (int i = 1; i < 4; ++i)
        if (position < stops[i])
            return between (colours[i - 1], colours[i], (position - stops[i - 1]) / (stops[i] - stops[i - 1]));
    return Palette::meterGreen;
}

/** Premultiplied pixels, rows width words long, drawn with source-over blending. */
struct Canvas
{
    uint32_t* pixels;
    int width, height;

    /** Lays a colour (straight ARGB) over a pixel, covering the given share of it. */
    void blend (int x, int y, uint32_t argb, float share) const
    {
        const auto alpha = (float) channelOf (argb, 24) / 255.0f * share;
        if (!(alpha > 0.0f))
            return;

        auto& pixel = pixels[(size_t) y * (size_t) width + (size_t) x];
        const auto keep = 1.0f - alpha;
        uint32_t result = 0;
        for (int shift = 0; shift < 32; shift += 8)
        {
            const auto source = shift == 24 ? 255.0f : (float) channelOf (argb, shift);
            const auto value = source * alpha + (float) channelOf (pixel, shift) * keep;
            result |= (uint32_t) std::min (255.0f, value + 0.5f) << shift;
        }
        pixel = result;
    }

    void fill (const Area& area, uint32_t argb) const
    {
        for (int y = std::max (0, area.top); y < std::min (height, area.bottom); ++y)
            for (int x = std::max (0, area.left); x < std::min (width, area.right); ++x)
                blend (x, y, argb, 1.0f);
    }

    /** A frame of some thickness along the inside of an area. */
    void frame (const Area& area, int thickness, uint32_t argb) const
    {
        fill (Area ({ area.left, area.top, area.right, area.top + thickness }), argb);
        fill (Area ({ area.left, area.bottom - thickness, area.right, area.bottom }), argb);
        fill (Area ({ area.left, area.top + thickness, area.left + thickness, area.bottom - thickness }), argb);
        fill (Area ({ area.right - thickness, area.top + thickness, area.right, area.bottom - thickness }), argb);
    }

    /** A disc, its edge smoothed, clipped to an area. */
    void fillDisc (float centreX, float centreY, float radius, uint32_t argb, const Area& clip) const
    {
        const int left = std::max (clip.left, (int) std::floor (centreX - radius - 1.0f));
        const int right = std::min (clip.right, (int) std::ceil (centreX + radius + 1.0f));
        const int top = std::max (clip.top, (int) std::floor (centreY - radius - 1.0f));
        const int bottom = std::min (clip.bottom, (int) std::ceil (centreY + radius + 1.0f));
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
            {
                const auto distance = std::hypot ((float) x + 0.5f - centreX, (float) y + 0.5f - centreY);
                blend (x, y, argb, std::clamp (radius + 0.5f - distance, 0.0f, 1.0f));
            }
    }
};

void drawMeter (const Canvas& canvas, const Area& area, float peakLevel, int border)
{
    canvas.fill (area, Palette::meterBackground);

    // The bar's height is the square root of the peak, as in the window.
    const auto level = peakLevel > 0.0f ? std::min (1.0f, std::sqrt (peakLevel)) : 0.0f;
    const auto height = (float) area.height();
    const auto barTop = height - level * height;
    for (int row = 0; row < area.height(); ++row)
    {
        const auto share = std::clamp ((float) (row + 1) - barTop, 0.0f, 1.0f);
        if (share <= 0.0f)
            continue;
        const auto colour = meterColourAt ((float) row + 0.5f, height);
        for (int x = area.left; x < area.right; ++x)
            canvas.blend (x, area.top + row, colour, share);
    }

    canvas.frame (area, border, Palette::slate);
}

/** The picture's scale: its width, or what its height allows at the usual proportions. */
float unitOf (SweepPicture::Size size)
{
    return std::min ((float) size.width, (float) (size.height / aspect));
}

/** The y of a delay in the sweep's area, its centre delay in the middle and
    the largest swing a marker's width inside the frame.
*/
float yOfDelay (double delayMs, double centreMs, const SweepPicture::Layout& layout)
{
    const Area sweep (layout.sweep);
    const auto middle = 0.5 * (sweep.top + sweep.bottom);
    const auto halfSpan =
        std::max (0.0, 0.5 * sweep.height() - (double) layout.border - (double) layout.markerRadius - 0.5);
    const auto y = middle - (delayMs - centreMs) / largestSwingMs * halfSpan;
    return std::isfinite (y) ? (float) std::clamp (y, (double) sweep.top, (double) sweep.bottom) : (float) middle;
}

/** Where a voice is in its shape's cycle, 0 ... 1. */
double cyclePosition (const VoiceSweep& voice, int waveshape)
{
    const auto cycle = cycleOf (waveshape);
    return positiveRemainder (voice.mainPhase - OscillatorShapes::twoPi * (double) voice.phaseProportion, cycle) /
           cycle;
}
} // namespace

bool SweepPicture::Scene::differsVisiblyFrom (const Scene& other) const noexcept
{
    if (waveshape != other.waveshape || engaged != other.engaged)
        return true;

    // A thousandth of the picture's width or height, or less, is far below
    // a pixel of the largest picture.
    constexpr double barShare = 1.0 / 1024.0;
    constexpr double phase = OscillatorShapes::twoPi / 1024.0;
    constexpr double milliseconds = 2.0 * largestSwingMs / 1024.0;

    for (size_t channel = 0; channel < meterLevels.size(); ++channel)
    {
        const auto bar = [] (float level) { return level > 0.0f ? std::sqrt ((double) level) : 0.0; };
        if (std::abs (bar (meterLevels[channel]) - bar (other.meterLevels[channel])) >= barShare)
            return true;
    }

    for (size_t i = 0; i < voices.size(); ++i)
    {
        const auto &a = voices[i], &b = other.voices[i];
        if (phaseDistance (a.mainPhase, b.mainPhase) >= phase || phaseDistance (a.fastPhase, b.fastPhase) >= phase ||
            std::abs (a.centreDelayMs - b.centreDelayMs) >= milliseconds ||
            std::abs (a.depthMs - b.depthMs) >= milliseconds || std::abs (a.lfoMix - b.lfoMix) >= barShare ||
            std::abs (a.phaseProportion - b.phaseProportion) >= barShare)
            return true;
    }
    return false;
}

SweepPicture::Size SweepPicture::sizeFor (int maxWidth, int maxHeight) noexcept
{
    const int width = std::min (maxWidth, largestWidth);
    if (width < 1 || maxHeight < 1)
        return {};
    const int height = std::min ({ maxHeight, largestHeight, std::max (1, (int) std::lround (width * aspect)) });
    return { width, height };
}

SweepPicture::Layout SweepPicture::layoutFor (Size size) noexcept
{
    const auto unit = unitOf (size);
    const int pad = std::max (1, (int) std::lround (0.04f * unit));
    const int meterWidth = std::max (2, (int) std::lround (0.075f * unit));
    const int gap = std::max (1, (int) std::lround (0.02f * unit));

    Layout layout;
    const int bottom = size.height - pad;
    layout.rightMeter = { size.width - pad - meterWidth, pad, size.width - pad, bottom };
    layout.leftMeter = { layout.rightMeter[0] - gap - meterWidth, pad, layout.rightMeter[0] - gap, bottom };
    layout.sweep = { pad, pad, layout.leftMeter[0] - pad, bottom };
    layout.markerRadius = std::max (2.0f, 0.032f * unit);
    layout.border = std::max (1, (int) std::lround (unit / 90.0f));
    return layout;
}

std::array<float, 2> SweepPicture::markerPosition (const Scene& scene, int voice, Size size) noexcept
{
    const auto layout = layoutFor (size);
    const Area sweep (layout.sweep);
    const auto& sweepOfVoice = scene.voices[(size_t) voice];
    const auto x = (float) sweep.left + (float) (cyclePosition (sweepOfVoice, scene.waveshape) * sweep.width());
    const auto y = yOfDelay (sweepOfVoice.delayMs (scene.waveshape), (double) scene.voices[0].centreDelayMs, layout);
    return { x, y };
}

const uint32_t* SweepPicture::draw (const Scene& scene, int maxWidth, int maxHeight)
{
    const auto size = sizeFor (maxWidth, maxHeight);
    if (size.width < 1 || size.height < 1)
        return nullptr;

    if (pixels.empty())
    {
        pixels.assign ((size_t) largestWidth * largestHeight, 0);
        coverage.assign (pixels.size(), 0.0f);
        line.resize ((size_t) (pointsPerPixel * largestWidth + 1));
    }

    const Canvas canvas { pixels.data(), size.width, size.height };

    // The window's middle panel behind everything.
    for (int y = 0; y < size.height; ++y)
    {
        const auto colour = between (Palette::panelTop, Palette::panelBottom, ((float) y + 0.5f) / (float) size.height);
        std::fill_n (pixels.data() + (size_t) y * (size_t) size.width, size.width, colour);
    }

    drawSweep (scene, size);

    const auto layout = layoutFor (size);
    drawMeter (canvas, Area (layout.leftMeter), scene.meterLevels[0], layout.border);
    drawMeter (canvas, Area (layout.rightMeter), scene.meterLevels[1], layout.border);
    return pixels.data();
}

void SweepPicture::drawSweep (const Scene& scene, Size size)
{
    const auto layout = layoutFor (size);
    const Area sweep (layout.sweep);
    if (sweep.width() < 1 || sweep.height() < 1)
        return;

    const Canvas canvas { pixels.data(), size.width, size.height };
    canvas.fill (sweep, Palette::teal);

    const auto centreMs = (double) scene.voices[0].centreDelayMs;
    const auto middle = yOfDelay (centreMs, centreMs, layout);
    canvas.fill (Area ({ sweep.left, (int) middle, sweep.right, (int) middle + 1 }), centreLine);

    // Each voice's line runs through its marker: its oscillators' phases over
    // one cycle of the main one, from where they stand now, back and ahead.
    // The random shape jumps where a phase wraps, and its line breaks there.
    const auto cycle = cycleOf (scene.waveshape);
    const bool breaksAtWraps = cycleOf (scene.waveshape) == OscillatorShapes::phaseWrap;
    const auto thickness = std::max (1.5f, 0.02f * unitOf (size));
    const int numPoints = pointsPerPixel * sweep.width() + 1;
    for (int voice = numVoices - 1; voice >= 0; --voice)
    {
        const auto& sweepOfVoice = scene.voices[(size_t) voice];
        const auto now = cyclePosition (sweepOfVoice, scene.waveshape);
        double lastMainWraps = 0.0, lastFastWraps = 0.0;
        for (int i = 0; i < numPoints; ++i)
        {
            const auto position = (double) i / (double) (numPoints - 1);
            const auto ahead = (position - now) * cycle;
            const auto main = sweepOfVoice.mainPhase + ahead;
            const auto fast = sweepOfVoice.fastPhase + fastPerMain * ahead;
            const auto mainWraps = std::floor (main / OscillatorShapes::phaseWrap);
            const auto fastWraps = std::floor (fast / OscillatorShapes::phaseWrap);
            const auto delay = sweepOfVoice.delayMsAt (main - mainWraps * OscillatorShapes::phaseWrap,
                                                       fast - fastWraps * OscillatorShapes::phaseWrap,
                                                       scene.waveshape);

            auto& point = line[(size_t) i];
            point.x = (float) sweep.left + (float) (position * sweep.width());
            point.y = yOfDelay (delay, centreMs, layout);
            point.joined = i > 0 && (!breaksAtWraps || (mainWraps == lastMainWraps && fastWraps == lastFastWraps));
            lastMainWraps = mainWraps;
            lastFastWraps = fastWraps;
        }
        strokeLine (numPoints, thickness, voice == 0 ? Palette::wave : otherVoicesLine, size);
    }

    if (scene.engaged)
    {
        // Voice 1's marker on top.
        const auto ring = std::max (1.0f, 0.35f * layout.markerRadius);
        for (int voice = numVoices - 1; voice >= 0; --voice)
        {
            const auto [x, y] = markerPosition (scene, voice, size);
            canvas.fillDisc (x, y, layout.markerRadius, Palette::white, sweep);
            canvas.fillDisc (x, y, layout.markerRadius - ring, Palette::slate, sweep);
        }
    }
    else
    {
        canvas.fill (sweep, switchedOffVeil);
    }

    canvas.frame (sweep, layout.border, Palette::slate);
}

void SweepPicture::strokeLine (int numPoints, float thickness, uint32_t colour, Size size)
{
    const Area sweep (layoutFor (size).sweep);
    const auto row = [&] (int y) { return coverage.data() + (size_t) y * (size_t) size.width; };
    for (int y = sweep.top; y < sweep.bottom; ++y)
        std::fill (row (y) + sweep.left, row (y) + sweep.right, 0.0f);

    // Each pixel takes the largest share any segment covers of it: a
    // segment's distance from the pixel's centre against half the thickness.
    const auto halfThickness = 0.5f * thickness;
    for (int i = 1; i < numPoints; ++i)
    {
        const auto& from = line[(size_t) i - 1];
        const auto& to = line[(size_t) i];
        if (!to.joined)
            continue;

        const auto reach = halfThickness + 1.0f;
        const int left = std::max (sweep.left, (int) std::floor (std::min (from.x, to.x) - reach));
        const int right = std::min (sweep.right, (int) std::ceil (std::max (from.x, to.x) + reach));
        const int top = std::max (sweep.top, (int) std::floor (std::min (from.y, to.y) - reach));
        const int bottom = std::min (sweep.bottom, (int) std::ceil (std::max (from.y, to.y) + reach));

        const auto dx = to.x - from.x, dy = to.y - from.y;
        const auto lengthSquared = dx * dx + dy * dy;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
            {
                const auto px = (float) x + 0.5f - from.x, py = (float) y + 0.5f - from.y;
                const auto along =
                    lengthSquared > 0.0f ? std::clamp ((px * dx + py * dy) / lengthSquared, 0.0f, 1.0f) : 0.0f;
                const auto distance = std::hypot (px - along * dx, py - along * dy);
                auto& share = row (y)[x];
                share = std::max (share, std::clamp (halfThickness + 0.5f - distance, 0.0f, 1.0f));
            }
    }

    const Canvas canvas { pixels.data(), size.width, size.height };
    for (int y = sweep.top; y < sweep.bottom; ++y)
        for (int x = sweep.left; x < sweep.right; ++x)
            if (row (y)[x] > 0.0f)
                canvas.blend (x, y, colour, row (y)[x]);
}
