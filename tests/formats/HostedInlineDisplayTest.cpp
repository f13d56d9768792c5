#include "ProcessorTestHelpers.h"
#include "ThreadSanitizerBuild.h"
#include "formats/lv2/InlineDisplayExtension.h"
#include "formats/lv2/Lv2Plugin.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 256;

juce::String lv2Bundle()
{
    if (const char* overridden = std::getenv ("WENDLE_TEST_LV2_BUNDLE"))
        return overridden;
    return WENDLE_LV2_BUNDLE;
}

struct RedrawRequests
{
    std::atomic<int> count { 0 };

    static void queueDraw (void* handle)
    {
        ++static_cast<RedrawRequests*> (handle)->count;
    }
};

/** The plug-in binary of the bundle, opened as an LV2 host opens it, and closed again. */
struct PluginBinary
{
    explicit PluginBinary (const juce::File& bundle)
    {
        // The plug-in's binary, as the manifest names it; the bundle also holds a GTK 3 editor's.
        library = dlopen (bundle.getChildFile ("Wendle.so").getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr)
            if (auto* entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor")))
                descriptor = entry (0);
    }
    ~PluginBinary()
    {
        if (library != nullptr)
            dlclose (library);
    }
    PluginBinary (const PluginBinary&) = delete;
    PluginBinary& operator= (const PluginBinary&) = delete;

    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
};
} // namespace

// Ardour renders the mixer strip's picture on its GUI thread whenever it
// likes, while run() goes on on the audio thread: both at once, with the
// settings and the On/Off switch moving, and the picture stays whole. This is
// the test ThreadSanitizer's run of the suite checks the two threads' sharing with.
TEST (HostedInlineDisplay, RendersOnTheGuiThreadWhileRunGoesOnOnTheAudioThread)
{
    if (lv2Bundle().isEmpty())
        GTEST_SKIP() << "no LV2 plug-in is built";

    const juce::File bundle (lv2Bundle());
    const PluginBinary binary (bundle);
    ASSERT_NE (binary.descriptor, nullptr) << bundle.getFullPathName();
    const auto& descriptor = *binary.descriptor;

    RedrawRequests redraws;
    LV2_Inline_Display queueDraw { &redraws, RedrawRequests::queueDraw };
    const LV2_Feature queueDrawFeature { inlineDisplayQueueDrawUri, &queueDraw };
    const LV2_Feature* features[] = { &queueDrawFeature, nullptr };
    auto* handle =
        descriptor.instantiate (&descriptor, sampleRate, (bundle.getFullPathName() + "/").toRawUTF8(), features);
    ASSERT_NE (handle, nullptr);
    const auto* display =
        static_cast<const LV2_Inline_Display_Interface*> (descriptor.extension_data (inlineDisplayInterfaceUri));
    ASSERT_NE (display, nullptr);

    // The ports at the parameters' defaults, and stereo audio.
    WendleAudioProcessor defaults;
    std::array<float, FormatBridge::numParameters> controls {};
    for (uint32_t port = 0; port < (uint32_t) FormatBridge::numParameters; ++port)
    {
        auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (*defaults.getParameters()[(int) port]);
        controls[port] = parameter.convertFrom0to1 (parameter.getDefaultValue());
        descriptor.connect_port (handle, port, &controls[port]);
    }
    const auto indexOf = [&] (const char* id)
    {
        for (int i = 0; i < defaults.getParameters().size(); ++i)
            if (dynamic_cast<juce::RangedAudioParameter&> (*defaults.getParameters()[i]).getParameterID() == id)
                return (size_t) i;
        return controls.size();
    };
    const auto left = testSignal ((int) blockSize, sampleRate, 1), right = testSignal ((int) blockSize, sampleRate, 2);
    std::vector<float> leftOut (blockSize), rightOut (blockSize);
    descriptor.connect_port (handle, Lv2Plugin::firstAudioInputPort, const_cast<float*> (left.data()));
    descriptor.connect_port (handle, Lv2Plugin::firstAudioInputPort + 1, const_cast<float*> (right.data()));
    descriptor.connect_port (handle, Lv2Plugin::firstAudioOutputPort, leftOut.data());
    descriptor.connect_port (handle, Lv2Plugin::firstAudioOutputPort + 1, rightOut.data());
    descriptor.activate (handle);

    const auto depth = indexOf ("depth"), phase = indexOf ("phase"), lfomix = indexOf ("lfomix"),
               waveshape = indexOf ("waveshape"), onoff = indexOf ("onoff");
    ASSERT_LT (std::max ({ depth, phase, lfomix, waveshape, onoff }), controls.size());

    // The audio thread runs its blocks and, on a slow or loaded machine, goes
    // on until the picture has been drawn often enough beside it.
    const int numBlocks = threadSanitizerBuild ? 600 : 3000, minimumRenders = 20;
    std::atomic<bool> running { true };
    std::atomic<int> renders { 0 };
    std::thread audio (
        [&]
        {
            for (int block = 0; block < numBlocks || (renders.load() < minimumRenders && block < 100 * numBlocks);
                 ++block)
            {
                controls[depth] = (float) (block % 11);
                controls[phase] = (float) (block % 360);
                controls[lfomix] = (float) (block % 101);
                controls[waveshape] = (float) (block / 100 % 3);
                controls[onoff] = block / 150 % 4 == 3 ? 0.0f : 1.0f;
                descriptor.run (handle, blockSize);
            }
            running = false;
        });

    int broken = 0;
    uint64_t checksum = 0;
    while (running.load())
    {
        const auto drawn = (uint32_t) renders.load();
        const uint32_t width = 60 + drawn % 200, maxHeight = 60 + drawn % 100;
        const auto* surface = display->render (handle, width, maxHeight);
        ++renders;
        if (surface == nullptr || surface->data == nullptr || surface->width < 1 || (uint32_t) surface->width > width ||
            surface->height < 1 || (uint32_t) surface->height > maxHeight || surface->stride < 4 * surface->width)
        {
            ++broken;
            continue;
        }
        for (int y = 0; y < surface->height; ++y)
        {
            const auto* row = reinterpret_cast<const uint32_t*> (surface->data + (size_t) y * (size_t) surface->stride);
            for (int x = 0; x < surface->width; ++x)
                checksum += row[x];
        }
    }
    audio.join();

    EXPECT_EQ (broken, 0);
    EXPECT_GE (renders.load(), minimumRenders);
    EXPECT_NE (checksum, 0u);
    EXPECT_GT (redraws.count.load(), 0);

    descriptor.deactivate (handle);
    descriptor.cleanup (handle);
}
