#include "LilvHost.h"
#include "ProcessorTestHelpers.h"
#include "RealtimeCallCounter.h"
#include "formats/lv2/InlineDisplayExtension.h"
#include "gui/Palette.h"
#include "gui/SweepPicture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
constexpr double sampleRate = 48000.0;
/** Longer than a thirtieth of a second, so the picture shows how each block ended. */
constexpr int blockSize = 2048;

const std::string pluginUri = WENDLE_LV2_URI;

std::string bundleDirectory()
{
    if (const char* overridden = std::getenv ("WENDLE_TEST_LV2_BUNDLE"))
        return overridden;
    return WENDLE_LV2_BUNDLE;
}

/** A picture render() returned, copied out of the plug-in's buffer. */
struct Picture
{
    int width = 0, height = 0, stride = 0;
    std::vector<uint32_t> pixels;

    bool isEmpty() const
    {
        return pixels.empty();
    }
    uint32_t at (int x, int y) const
    {
        return pixels[(size_t) y * (size_t) width + (size_t) x];
    }
    bool operator== (const Picture& other) const
    {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

/** Counts the host's queue_draw calls. */
struct RedrawRequests
{
    std::atomic<int> count { 0 };

    static void queueDraw (void* handle)
    {
        ++static_cast<RedrawRequests*> (handle)->count;
    }
};

/** A stereo signal: a sine of each amplitude, the same frequency. */
std::vector<std::vector<float>> sines (float left, float right, int numSamples)
{
    std::vector<std::vector<float>> signal (2, std::vector<float> ((size_t) numSamples));
    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * i / sampleRate);
        signal[0][(size_t) i] = left * value;
        signal[1][(size_t) i] = right * value;
    }
    return signal;
}

std::vector<std::vector<float>> silence (int numSamples)
{
    return sines (0.0f, 0.0f, numSamples);
}

/** What the processor's own state shows: the scene the plug-in is to draw after the same audio. */
SweepPicture::Scene sceneOf (WendleAudioProcessor& processor)
{
    SweepPicture::Scene scene;
    scene.voices = { processor.getVoiceSweep (0), processor.getVoiceSweep (1), processor.getVoiceSweep (3) };
    scene.waveshape = (int) parameterValue (processor, "waveshape");
    scene.engaged = parameterValue (processor, "onoff") == 1.0f;
    scene.meterLevels = { processor.meterLevelLeft.load(), processor.meterLevelRight.load() };
    return scene;
}

Picture drawnLocally (const SweepPicture::Scene& scene, int width, int maxHeight)
{
    SweepPicture picture;
    Picture result;
    const auto* pixels = picture.draw (scene, width, maxHeight);
    if (pixels == nullptr)
        return result;
    const auto size = SweepPicture::sizeFor (width, maxHeight);
    result.width = size.width;
    result.height = size.height;
    result.stride = size.width * 4;
    result.pixels.assign (pixels, pixels + (size_t) size.width * (size_t) size.height);
    return result;
}

/** The height of a meter's bar in a picture: from the meter's bottom edge to
    the highest row its middle column shows lit, a partly lit one included.
*/
int barHeight (const Picture& picture, const std::array<int, 4>& meter)
{
    const int x = (meter[0] + meter[2]) / 2;
    for (int y = meter[1]; y < meter[3]; ++y)
        if (const auto pixel = picture.at (x, y); pixel != Palette::meterBackground && pixel != Palette::slate)
            return meter[3] - y;
    return 0;
}

class Lv2InlineDisplay : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (host.plugin(), nullptr) << "no " << pluginUri << " in " << bundleDirectory();
    }

    std::unique_ptr<LilvHost::Instance> instantiate (bool offerQueueDraw = true)
    {
        std::vector<LV2_Feature> extra;
        if (offerQueueDraw)
            extra.push_back ({ inlineDisplayQueueDrawUri, &queueDraw });
        auto instance = host.instantiate (sampleRate, blockSize, extra);
        EXPECT_NE (instance, nullptr);
        return instance;
    }

    static const LV2_Inline_Display_Interface* interfaceOf (LilvHost::Instance& instance)
    {
        return static_cast<const LV2_Inline_Display_Interface*> (
            lilv_instance_get_extension_data (instance.get(), inlineDisplayInterfaceUri));
    }

    static Picture render (LilvHost::Instance& instance, uint32_t width, uint32_t maxHeight)
    {
        Picture picture;
        const auto* display = interfaceOf (instance);
        if (display == nullptr)
            return picture;
        const auto* surface = display->render (lilv_instance_get_handle (instance.get()), width, maxHeight);
        if (surface == nullptr)
            return picture;

        picture.width = surface->width;
        picture.height = surface->height;
        picture.stride = surface->stride;
        if (surface->data == nullptr || surface->width <= 0 || surface->height <= 0 ||
            surface->stride < surface->width * 4)
            return picture;
        for (int y = 0; y < surface->height; ++y)
        {
            const auto* row = reinterpret_cast<const uint32_t*> (surface->data + (size_t) y * (size_t) surface->stride);
            picture.pixels.insert (picture.pixels.end(), row, row + surface->width);
        }
        return picture;
    }

    /** Runs a signal through the instance in blocks, and through the reference the same way where there is one. */
    static void run (LilvHost::Instance& instance,
                     const std::vector<std::vector<float>>& signal,
                     WendleAudioProcessor* reference = nullptr)
    {
        std::vector<std::vector<float>> block (2), output;
        for (size_t start = 0; start < signal[0].size(); start += blockSize)
        {
            for (size_t channel = 0; channel < 2; ++channel)
                block[channel].assign (signal[channel].begin() + (long) start,
                                       signal[channel].begin() + (long) start + blockSize);
            instance.run (block, output);
            if (reference != nullptr)
                processSignal (*reference, block, blockSize);
        }
    }

    static void set (LilvHost::Instance& instance, WendleAudioProcessor& reference, const char* id, float value)
    {
        instance.setControl (id, value);
        setParameter (reference, id, value);
    }

    LilvHost host { bundleDirectory(), pluginUri };
    RedrawRequests redraws;
    LV2_Inline_Display queueDraw { &redraws, RedrawRequests::queueDraw };
};
} // namespace

// Hosts offer about 98 pixels across and max (60, 112 x their UI scale) of
// height, more or less; the picture fits what is offered, uses most of a
// sensible height, paints every pixel opaque and says where its rows are.
// Only a size without pixels gets no picture.
TEST_F (Lv2InlineDisplay, RendersWithinTheSizeTheHostOffers)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    ASSERT_NE (interfaceOf (*instance), nullptr);

    struct Case
    {
        uint32_t width, maxHeight;
    };
    const Case cases[] = { { 98, 60 }, { 98, 112 }, { 196, 224 }, { 40, 60 },     { 300, 60 },
                           { 98, 20 }, { 3, 2 },    { 1, 1 },     { 5000, 5000 }, { 0xffffffffu, 0xffffffffu } };

    // Before any audio too, and again between blocks.
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.maxHeight));
            const auto picture = render (*instance, c.width, c.maxHeight);
            ASSERT_FALSE (picture.isEmpty());
            EXPECT_GE (picture.width, 1);
            EXPECT_LE ((uint32_t) picture.width, c.width);
            EXPECT_GE (picture.height, 1);
            EXPECT_LE ((uint32_t) picture.height, c.maxHeight);
            EXPECT_GE (
                picture.height,
                (int) std::min<uint32_t> (c.maxHeight, std::min<uint32_t> (c.width, SweepPicture::largestWidth) / 2));
            EXPECT_GE (picture.stride, picture.width * 4);
            EXPECT_EQ (picture.stride % 4, 0);
            for (const auto pixel : picture.pixels)
                ASSERT_EQ (pixel >> 24, 0xffu);
        }
        run (*instance, sines (0.5f, 0.5f, 4 * blockSize));
    }

    for (const auto& c : { Case { 0, 60 }, Case { 98, 0 }, Case { 0, 0 } })
        EXPECT_TRUE (render (*instance, c.width, c.maxHeight).isEmpty()) << c.width << " x " << c.maxHeight;
}

// The picture is the processor's own state drawn: a voice's marker sits
// where its delay is now on its cycle, and moves as the oscillators turn;
// each meter's bar is as high as the window's meter would be. Switched off,
// the sweep stands dimmed without markers while the meters fall.
TEST_F (Lv2InlineDisplay, ShowsWhereTheVoicesDelaysAreAndTheOutputLevels)
{
    constexpr uint32_t width = 196, maxHeight = 224;
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    WendleAudioProcessor reference;
    prepareProcessor (reference, 2, sampleRate, blockSize);

    // Three voices a sixth of a cycle apart, sweeping the full depth.
    const std::map<const char*, float> settings { { "depth", 10.0f }, { "freq", 1.5f }, { "phase", 180.0f } };
    for (const auto& [id, value] : settings)
        set (*instance, reference, id, value);

    const auto size = SweepPicture::sizeFor ((int) width, (int) maxHeight);
    const auto layout = SweepPicture::layoutFor (size);
    std::array<float, 2> firstMarker {};
    for (int stage = 0; stage < 4; ++stage)
    {
        SCOPED_TRACE (stage);
        if (stage == 2)
            set (*instance, reference, "waveshape", 2.0f);
        if (stage == 3)
            set (*instance, reference, "onoff", 0.0f);

        // Loud on the left, quiet on the right, for a second and a bit.
        run (*instance, sines (0.9f, 0.05f, 27 * blockSize), &reference);
        const auto picture = render (*instance, width, maxHeight);
        ASSERT_FALSE (picture.isEmpty());

        const auto scene = sceneOf (reference);
        EXPECT_TRUE (picture == drawnLocally (scene, (int) width, (int) maxHeight));

        // Markers have slate centres; inside the sweep's frame nothing else is slate.
        if (scene.engaged)
        {
            for (int voice = 0; voice < SweepPicture::numVoices; ++voice)
            {
                const auto [x, y] = SweepPicture::markerPosition (scene, voice, size);
                EXPECT_EQ (picture.at ((int) x, (int) y), Palette::slate) << "voice " << voice + 1;
            }
        }
        else
        {
            int slatePixels = 0;
            for (int y = layout.sweep[1] + layout.border; y < layout.sweep[3] - layout.border; ++y)
                for (int x = layout.sweep[0] + layout.border; x < layout.sweep[2] - layout.border; ++x)
                    slatePixels += picture.at (x, y) == Palette::slate ? 1 : 0;
            EXPECT_EQ (slatePixels, 0);
        }

        const auto [x, y] = SweepPicture::markerPosition (scene, 0, size);
        if (stage == 0)
            firstMarker = { x, y };
        if (stage == 1)
        {
            EXPECT_GT (std::hypot (x - firstMarker[0], y - firstMarker[1]), 3.0f) << "the marker stood still";
        }

        for (size_t channel = 0; channel < 2; ++channel)
        {
            const auto& meter = channel == 0 ? layout.leftMeter : layout.rightMeter;
            const auto expected = std::sqrt (scene.meterLevels[channel]) * (float) (meter[3] - meter[1]);
            EXPECT_NEAR ((float) barHeight (picture, meter), expected, 1.5f) << "channel " << channel;
        }
        if (scene.engaged)
        {
            EXPECT_GT (barHeight (picture, layout.leftMeter), barHeight (picture, layout.rightMeter) + 10);
        }
    }
}

// A host without queue_draw (or one that never asks) still gets a picture,
// which follows the audio when it does render.
TEST_F (Lv2InlineDisplay, RendersWithoutTheQueueDrawFeature)
{
    auto instance = instantiate (false);
    ASSERT_NE (instance, nullptr);
    WendleAudioProcessor reference;
    prepareProcessor (reference, 2, sampleRate, blockSize);

    const auto quiet = render (*instance, 98, 60);
    run (*instance, sines (0.8f, 0.8f, 12 * blockSize), &reference);
    const auto playing = render (*instance, 98, 60);
    ASSERT_FALSE (quiet.isEmpty());
    ASSERT_FALSE (playing.isEmpty());
    EXPECT_FALSE (quiet == playing);
    EXPECT_TRUE (playing == drawnLocally (sceneOf (reference), 98, 60));
    EXPECT_EQ (redraws.count.load(), 0);
}

// While the picture moves the plug-in asks for redraws, about thirty a second
// whatever the block size; while nothing visible changes it asks for none.
TEST_F (Lv2InlineDisplay, AsksForRedrawsWhenThePictureChangesAtMostThirtyTimesASecond)
{
    for (const int block : { 16, 256, 4096 })
    {
        SCOPED_TRACE (block);
        redraws.count = 0;
        auto instance = host.instantiate (sampleRate, block, { { inlineDisplayQueueDrawUri, &queueDraw } });
        ASSERT_NE (instance, nullptr);

        constexpr int seconds = 3;
        const auto signal = sines (0.5f, 0.5f, block);
        std::vector<std::vector<float>> output;
        for (int i = 0; i < seconds * (int) sampleRate / block; ++i)
            instance->run (signal, output);
        EXPECT_LE (redraws.count.load(), seconds * 30 + 1);
        EXPECT_GE (redraws.count.load(), seconds * 10);
    }

    // The oscillators stopped and silence in: once the centre delay has
    // glided in (a second), nothing moves.
    redraws.count = 0;
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    instance->setControl ("freq", 0.0f);
    const auto quiet = silence (blockSize);
    std::vector<std::vector<float>> output;
    const auto runFor = [&] (double seconds)
    {
        for (int i = 0; i < (int) (seconds * sampleRate) / blockSize; ++i)
            instance->run (quiet, output);
    };
    runFor (1.1);
    EXPECT_GT (redraws.count.load(), 0);
    redraws.count = 0;
    runFor (2.0);
    EXPECT_EQ (redraws.count.load(), 0);

    // A new depth shows.
    instance->setControl ("depth", 8.0f);
    runFor (0.2);
    EXPECT_GT (redraws.count.load(), 0);
}

// After its first call render() allocates nothing and takes no lock; run(),
// asking for redraws, neither.
TEST_F (Lv2InlineDisplay, RenderAfterTheFirstCallAndRunWithQueueDrawNeitherAllocateNorLock)
{
    if (!RealtimeCallCounter::isAvailable())
        GTEST_SKIP() << "calls cannot be counted in this build";

    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    const auto* display = interfaceOf (*instance);
    ASSERT_NE (display, nullptr);
    auto* handle = lilv_instance_get_handle (instance->get());
    auto* lilvInstance = instance->get();

    const auto signal = sines (0.7f, 0.3f, blockSize);
    std::vector<std::vector<float>> output;
    instance->run (signal, output);
    ASSERT_NE (display->render (handle, 98, 60), nullptr);

    const RealtimeCallCounter::Scope scope;
    for (int block = 0; block < 100; ++block)
    {
        instance->setControl ("lfomix", (float) (block % 100));
        instance->setControl ("waveshape", (float) (block / 20 % 3));
        lilv_instance_run (lilvInstance, blockSize);
        if (block % 4 == 0)
            display->render (handle, 98 + (uint32_t) block % 300, 60 + (uint32_t) block % 200);
    }
    EXPECT_EQ (scope.counts(), RealtimeCallCounter::Counts {});
    EXPECT_GT (redraws.count.load(), 0);
}

// A few typical scenes, each saved as a PNG in the build tree for a look:
// the window's middle panel behind, the sweep on the LFO Blend bar's teal,
// the meters as in the window.
TEST_F (Lv2InlineDisplay, PicturesAreInTheWindowsColours)
{
    struct Shot
    {
        const char* name;
        std::map<const char*, float> settings;
        float left, right;
        uint32_t width, maxHeight;
    };
    const Shot shots[] = {
        { "defaults", {}, 0.5f, 0.5f, 98, 60 },
        { "spread-and-blend",
          { { "phase", 240.0f }, { "lfomix", 30.0f }, { "depth", 8.0f }, { "freq", 0.7f } },
          0.6f,
          0.3f,
          98,
          60 },
        { "random-at-scale-2",
          { { "waveshape", 2.0f }, { "phase", 120.0f }, { "depth", 10.0f } },
          0.3f,
          0.6f,
          196,
          224 },
        { "triangle-tall", { { "waveshape", 1.0f }, { "phase", 90.0f }, { "depth", 5.0f } }, 0.4f, 0.4f, 98, 112 },
        { "switched-off", { { "onoff", 0.0f }, { "phase", 200.0f }, { "depth", 6.0f } }, 0.6f, 0.6f, 98, 60 },
    };

    const juce::File folder (WENDLE_INLINE_DISPLAY_PICTURES);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    for (const auto& shot : shots)
    {
        SCOPED_TRACE (shot.name);
        auto instance = instantiate();
        ASSERT_NE (instance, nullptr);
        for (const auto& [id, value] : shot.settings)
            instance->setControl (id, value);
        run (*instance, sines (shot.left, shot.right, 38 * blockSize));
        const auto picture = render (*instance, shot.width, shot.maxHeight);
        ASSERT_FALSE (picture.isEmpty());

        juce::Image image (juce::Image::ARGB, picture.width, picture.height, false);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                image.setPixelAt (x, y, juce::Colour (picture.at (x, y)));
        const auto file = folder.getChildFile (juce::String (shot.name) + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));

        const auto size = SweepPicture::sizeFor ((int) shot.width, (int) shot.maxHeight);
        const auto layout = SweepPicture::layoutFor (size);

        // The panel's gradient at the corners.
        const auto channels = [] (uint32_t argb) {
            return std::array<int, 3> { (int) (argb >> 16 & 0xff), (int) (argb >> 8 & 0xff), (int) (argb & 0xff) };
        };
        for (const auto corner : { picture.at (0, 0), picture.at (picture.width - 1, picture.height - 1) })
            for (size_t c = 0; c < 3; ++c)
            {
                const auto value = channels (corner)[c];
                EXPECT_GE (value, std::min (channels (Palette::panelTop)[c], channels (Palette::panelBottom)[c]));
                EXPECT_LE (value, std::max (channels (Palette::panelTop)[c], channels (Palette::panelBottom)[c]));
            }

        // Teal the commonest colour of the sweep, plainly where switched on.
        std::map<uint32_t, int> sweepColours;
        for (int y = layout.sweep[1]; y < layout.sweep[3]; ++y)
            for (int x = layout.sweep[0]; x < layout.sweep[2]; ++x)
                ++sweepColours[picture.at (x, y)];
        const auto commonest = std::max_element (sweepColours.begin(),
                                                 sweepColours.end(),
                                                 [] (const auto& a, const auto& b) { return a.second < b.second; });
        const bool engaged = shot.settings.count ("onoff") == 0;
        EXPECT_EQ (commonest->first == Palette::teal, engaged);

        // Each meter in its frame, unlit at the top, and lit from the bottom
        // while the effect runs; switched off from the start, it never rose.
        for (const auto& meter : { layout.leftMeter, layout.rightMeter })
        {
            const int x = (meter[0] + meter[2]) / 2;
            EXPECT_EQ (picture.at (x, meter[1]), Palette::slate);
            EXPECT_EQ (picture.at (meter[0], (meter[1] + meter[3]) / 2), Palette::slate);
            EXPECT_EQ (picture.at (x, meter[3] - 1), Palette::slate);
            EXPECT_EQ (picture.at (x, meter[1] + (meter[3] - meter[1]) / 8), Palette::meterBackground);
            EXPECT_EQ (picture.at (x, meter[3] - (meter[3] - meter[1]) / 8) == Palette::meterGreen, engaged);
        }
    }
}
