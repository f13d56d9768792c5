#include "LilvHost.h"
#include "OwnXServer.h"
#include "ProcessorTestHelpers.h"
#include "RealtimeCallCounter.h"

#include <gtest/gtest.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "XWindowTestHelpers.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <thread>

namespace
{
const std::string pluginUri = WENDLE_LV2_URI;

std::string bundleDirectory()
{
    if (const char* overridden = std::getenv ("WENDLE_TEST_LV2_BUNDLE"))
        return overridden;
    return WENDLE_LV2_BUNDLE;
}

struct PortWrite
{
    uint32_t port;
    float value;
    bool operator== (const PortWrite& other) const
    {
        return port == other.port && value == other.value;
    }
};

/** What a host sees of the plug-in's editor: its port writes, touches and resize requests. */
struct HostSide
{
    std::vector<PortWrite> writes;
    std::vector<std::pair<uint32_t, bool>> touches;
    std::vector<std::pair<int, int>> resizeRequests;
};

void writeFunction (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    auto& host = *static_cast<HostSide*> (const_cast<void*> (controller));
    if (protocol == 0 && size == sizeof (float))
        host.writes.push_back ({ port, *static_cast<const float*> (buffer) });
}

int resizeFunction (LV2UI_Feature_Handle handle, int width, int height)
{
    static_cast<HostSide*> (handle)->resizeRequests.emplace_back (width, height);
    return 0;
}

void touchFunction (LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
{
    static_cast<HostSide*> (handle)->touches.emplace_back (port, grabbed);
}

/** A host window with the plug-in's LV2 UI embedded in it, on an X server of
    the process's own: windows of tests running beside these cannot take
    their clicks.
*/
class Lv2UiHost : public testing::Test
{
protected:
    void SetUp() override
    {
        if (ownXServer() == nullptr)
            GTEST_SKIP() << "no X server: install Xvfb or run under xvfb-run";
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);

        ASSERT_NE (lilv.plugin(), nullptr);
        dsp = lilv.instantiate (48000.0, 512);
        ASSERT_NE (dsp, nullptr);

        const auto binary = lilv.uiBinaryPath();
        ASSERT_FALSE (binary.empty());
        library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();
        auto entry = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2ui_descriptor"));
        ASSERT_NE (entry, nullptr);
        descriptor = entry (0);
        ASSERT_NE (descriptor, nullptr);
        EXPECT_EQ (std::string (descriptor->URI), pluginUri + "#ui");

        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 600, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);
    }

    void TearDown() override
    {
        closeUi();
        dsp.reset();
        if (library != nullptr)
            dlclose (library);
        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }
    }

    void openUi()
    {
        resize = { &hostSide, resizeFunction };
        touch = { &hostSide, touchFunction };
        featureData = {
            { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (dsp->get()) },
            { LV2_UI__parent, reinterpret_cast<void*> (parent) },
            { LV2_UI__resize, &resize },
            { LV2_UI__touch, &touch },
            { LV2_UI__idleInterface, nullptr },
            { LV2_URID__map, lilv.mapFeature() },
        };
        features.clear();
        for (auto& feature : featureData)
            features.push_back (&feature);
        features.push_back (nullptr);

        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate (descriptor,
                                      pluginUri.c_str(),
                                      bundleDirectory().c_str(),
                                      writeFunction,
                                      &hostSide,
                                      &widget,
                                      features.data());
        ASSERT_NE (ui, nullptr);
        editorWindow = (Window) reinterpret_cast<uintptr_t> (widget);
        idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        ASSERT_NE (idle, nullptr);
        ASSERT_TRUE (idleUntil ([this] { return showsPainted (display, editorWindow); }, [this] { idleOnce(); }))
            << "the editor never showed";
    }

    void closeUi()
    {
        if (ui != nullptr)
            descriptor->cleanup (ui);
        ui = nullptr;
    }

    /** Gives the UI idle time once, as hosts do about 30 times a second. */
    void idleOnce()
    {
        idle->idle (ui);
        XSync (display, False);
    }

    /** Gives the UI idle time for a while; time for what should not happen to show. */
    void runIdle (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        idleUntil ([end] { return std::chrono::steady_clock::now() > end; }, [this] { idleOnce(); });
    }

    /** Clicks the editor at a point given in fractions of its size: presses
        once the pointer is over the editor, and returns once the host has
        heard of the edit.
    */
    void click (float x, float y)
    {
        int rootX = 0, rootY = 0;
        ASSERT_NO_FATAL_FAILURE (movePointerTo (x, y, rootX, rootY));
        runIdle (50);
        XTestFakeButtonEvent (display, 1, True, 0);
        runIdle (50);
        XTestFakeButtonEvent (display, 1, False, 0);
        EXPECT_TRUE (idleUntil ([this] { return !hostSide.writes.empty() && hostSide.touches.size() >= 2; },
                                [this] { idleOnce(); }))
            << "the host heard nothing of the click";
        runIdle (100);
    }

    /** Moves the pointer to a point of the editor given in fractions of its
        size, and returns once the pointer is over the editor there, with the
        point on the screen.
    */
    void movePointerTo (float x, float y, int& rootX, int& rootY)
    {
        XWindowAttributes attributes;
        XGetWindowAttributes (display, editorWindow, &attributes);
        Window child;
        XTranslateCoordinates (display,
                               editorWindow,
                               DefaultRootWindow (display),
                               (int) (x * (float) attributes.width),
                               (int) (y * (float) attributes.height),
                               &rootX,
                               &rootY,
                               &child);
        XTestFakeMotionEvent (display, -1, rootX, rootY, 0);
        ASSERT_TRUE (idleUntil ([&] { return pointerIsOverTheEditorAt (rootX, rootY); }, [this] { idleOnce(); }));
    }

    bool pointerIsOverTheEditorAt (int rootX, int rootY)
    {
        Window root, child = 0;
        int x = 0, y = 0, windowX = 0, windowY = 0;
        unsigned mask = 0;
        XQueryPointer (display, parent, &root, &child, &x, &y, &windowX, &windowY, &mask);
        return child == editorWindow && x == rootX && y == rootY;
    }

    /** The pixels of a region of the editor given in fractions of its size. */
    std::vector<unsigned long> pixels (float x, float y, float width, float height)
    {
        XWindowAttributes attributes;
        XGetWindowAttributes (display, editorWindow, &attributes);
        const int left = (int) (x * (float) attributes.width), top = (int) (y * (float) attributes.height);
        const int w = (int) (width * (float) attributes.width), h = (int) (height * (float) attributes.height);
        std::vector<unsigned long> result;
        if (XImage* image =
                XGetImage (display, editorWindow, left, top, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap))
        {
            for (int row = 0; row < h; ++row)
                for (int column = 0; column < w; ++column)
                    result.push_back (XGetPixel (image, column, row));
            XDestroyImage (image);
        }
        return result;
    }

    std::unique_ptr<WendleAudioProcessor> heldState()
    {
        auto processor = std::make_unique<WendleAudioProcessor>();
        const auto state = dsp->saveState();
        const auto& text = state.at (pluginUri + ":StateString").bytes;
        juce::MemoryBlock blob;
        blob.fromBase64Encoding (juce::String::fromUTF8 (text.data(), (int) strnlen (text.data(), text.size())));
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
        return processor;
    }

    LilvHost lilv { bundleDirectory(), pluginUri };
    std::unique_ptr<LilvHost::Instance> dsp;
    Display* display = nullptr;
    Window parent = 0, editorWindow = 0;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Handle ui = nullptr;

    HostSide hostSide;
    LV2UI_Resize resize {};
    LV2UI_Touch touch {};
    std::vector<LV2_Feature> featureData;
    std::vector<const LV2_Feature*> features;
};
} // namespace

TEST_F (Lv2UiHost, TheEditorShowsInsideTheHostsWindowAtItsSize)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        hostSide = {};
        openUi();

        Window root, parentOfEditor;
        Window* children = nullptr;
        unsigned count = 0;
        ASSERT_TRUE (XQueryTree (display, editorWindow, &root, &parentOfEditor, &children, &count));
        if (children != nullptr)
            XFree (children);
        EXPECT_EQ (parentOfEditor, parent);

        XWindowAttributes attributes;
        ASSERT_TRUE (XGetWindowAttributes (display, editorWindow, &attributes));
        EXPECT_EQ (attributes.width, 600);
        EXPECT_EQ (attributes.height, 400);
        EXPECT_EQ (attributes.map_state, IsViewable);
        ASSERT_FALSE (hostSide.resizeRequests.empty());
        EXPECT_EQ (hostSide.resizeRequests.back(), std::make_pair (600, 400));

        // The host resizes within the editor's limits.
        const auto* hostResize = static_cast<const LV2UI_Resize*> (descriptor->extension_data (LV2_UI__resize));
        ASSERT_NE (hostResize, nullptr);
        hostResize->ui_resize (ui, 750, 500);
        EXPECT_TRUE (idleUntil (
            [&]
            {
                XGetWindowAttributes (display, editorWindow, &attributes);
                return attributes.width == 750 && attributes.height == 500;
            },
            [this] { idleOnce(); }))
            << attributes.width << " x " << attributes.height;

        closeUi();
    }
}

// A click on the triangle shape button comes out as a write of 1 to the
// "waveshape" port, inside a touch, as hosts record automation.
TEST_F (Lv2UiHost, AnEditInTheEditorReachesTheHostAsAPortWrite)
{
    openUi();
    hostSide.writes.clear();
    click (0.1f, 0.27f);

    const uint32_t waveshapePort = 6;
    EXPECT_EQ (hostSide.writes, (std::vector<PortWrite> { { waveshapePort, 1.0f } }));
    EXPECT_EQ (hostSide.touches,
               (std::vector<std::pair<uint32_t, bool>> { { waveshapePort, true }, { waveshapePort, false } }));
    EXPECT_EQ (parameterValue (*heldState(), "waveshape"), 1.0f);
}

// A preset chosen in the menu reaches the host as one write to each port
// whose value it changed, without touches: a change of the state, not an
// edit to record as automation.
TEST_F (Lv2UiHost, APresetChosenInTheMenuReachesTheHostAsWritesOfWhatItChanged)
{
    openUi();
    hostSide.writes.clear();
    hostSide.touches.clear();

    // The preset menu, opened and moved on to the next preset by keyboard.
    int rootX = 0, rootY = 0;
    ASSERT_NO_FATAL_FAILURE (movePointerTo (0.65f, 0.0625f, rootX, rootY));
    XTestFakeButtonEvent (display, 1, True, 0);
    runIdle (50);
    XTestFakeButtonEvent (display, 1, False, 0);
    runIdle (100);
    for (const KeySym key : { XK_Down, XK_Return })
    {
        const auto code = XKeysymToKeycode (display, key);
        XTestFakeKeyEvent (display, code, True, 0);
        runIdle (50);
        XTestFakeKeyEvent (display, code, False, 0);
        runIdle (50);
    }
    EXPECT_TRUE (idleUntil ([this] { return !hostSide.writes.empty(); }, [this] { idleOnce(); }))
        << "the host heard nothing of the preset";
    runIdle (100);

    WendleAudioProcessor fresh;
    const auto held = heldState();
    const auto& parameters = fresh.getParameters();
    std::vector<uint32_t> changedPorts, writtenPorts;
    for (int port = 0; port < parameters.size(); ++port)
    {
        const auto id = static_cast<juce::RangedAudioParameter*> (parameters[port])->getParameterID();
        if (parameterValue (*held, id) != parameterValue (fresh, id))
            changedPorts.push_back ((uint32_t) port);
    }
    for (const auto& write : hostSide.writes)
    {
        writtenPorts.push_back (write.port);
        const auto id = static_cast<juce::RangedAudioParameter*> (parameters[(int) write.port])->getParameterID();
        EXPECT_NEAR (write.value, parameterValue (*held, id), 1.0e-5f) << id;
    }
    EXPECT_GT (changedPorts.size(), 1u) << "no preset was loaded";
    EXPECT_EQ (writtenPorts, changedPorts);
    EXPECT_TRUE (hostSide.touches.empty());
}

// A value the host writes to a port shows in the editor and is not sent back.
TEST_F (Lv2UiHost, AValueTheHostSetsShowsInTheEditor)
{
    openUi();
    const auto randomButtonBefore = pixels (0.125f, 0.23f, 0.05f, 0.08f);
    hostSide.writes.clear();

    const float random = 2.0f;
    descriptor->port_event (ui, 6, sizeof (float), 0, &random);
    EXPECT_TRUE (
        idleUntil ([&] { return pixels (0.125f, 0.23f, 0.05f, 0.08f) != randomButtonBefore; }, [this] { idleOnce(); }));

    runIdle (100);
    EXPECT_TRUE (hostSide.writes.empty());
    EXPECT_EQ (parameterValue (*heldState(), "waveshape"), 2.0f);
}

// With the editor open, the host moving seven parameters every block and the
// user dragging a knob, the audio thread allocates nothing, takes no lock and
// writes nothing: the editor follows on the UI thread.
TEST_F (Lv2UiHost, WithTheEditorOpenTheAudioThreadNeitherLocksNorAllocatesNorWrites)
{
    if (!RealtimeCallCounter::isAvailable())
        GTEST_SKIP() << "calls cannot be counted in this build";

    openUi();
    constexpr int blockSize = 64;
    const std::vector<std::vector<float>> noise { testSignal (blockSize, 48000.0, 5),
                                                  testSignal (blockSize, 48000.0, 6) };
    std::vector<std::vector<float>> output (2, std::vector<float> (blockSize));
    dsp->run (noise, output);

    std::atomic<bool> finished { false };
    RealtimeCallCounter::Counts counts;
    std::thread audioThread (
        [&]
        {
            auto* instance = const_cast<LilvInstance*> (dsp->get());
            const RealtimeCallCounter::Scope scope;
            for (int block = 0; block < 1500; ++block)
            {
                const auto step = (float) (block % 100);
                dsp->setControl ("mix", step);
                dsp->setControl ("feed", step * 0.5f);
                dsp->setControl ("depth", step * 0.1f);
                dsp->setControl ("freq", step * 0.05f);
                dsp->setControl ("phase", step * 3.6f);
                dsp->setControl ("waveshape", (float) (block % 3));
                dsp->setControl ("sheen", (float) (block % 2));
                lilv_instance_run (instance, blockSize);
                std::this_thread::sleep_for (std::chrono::microseconds (1333));
            }
            counts = scope.counts();
            finished = true;
        });

    // The Depth knob dragged up and down while the host plays.
    int rootX = 0, rootY = 0;
    movePointerTo (0.3f, 0.375f, rootX, rootY);
    XTestFakeButtonEvent (display, 1, True, 0);
    for (int step = 0; !finished; ++step)
    {
        XTestFakeMotionEvent (display, -1, rootX, rootY - 40 + std::abs (step % 80 - 40), 0);
        runIdle (10);
    }
    XTestFakeButtonEvent (display, 1, False, 0);
    audioThread.join();
    runIdle (50);

    EXPECT_EQ (counts, RealtimeCallCounter::Counts {});
    EXPECT_FALSE (hostSide.writes.empty()) << "the drag reached the host";
}

// One instance has one editor: a second UI for it is refused while the first
// is open, and one is served again once it has closed.
TEST_F (Lv2UiHost, ASecondEditorForTheSameInstanceIsRefused)
{
    openUi();
    LV2UI_Widget widget = nullptr;
    EXPECT_EQ (descriptor->instantiate (descriptor,
                                        pluginUri.c_str(),
                                        bundleDirectory().c_str(),
                                        writeFunction,
                                        &hostSide,
                                        &widget,
                                        features.data()),
               nullptr);
    closeUi();
    openUi();
}

// An editor closed in the middle of a drag releases the host's control, so
// the host does not go on treating it as held.
TEST_F (Lv2UiHost, AnEditorClosedMidDragReleasesItsTouch)
{
    openUi();
    int rootX = 0, rootY = 0;
    ASSERT_NO_FATAL_FAILURE (movePointerTo (0.3f, 0.375f, rootX, rootY));
    XTestFakeButtonEvent (display, 1, True, 0);
    for (int step = 1; step <= 10; ++step)
    {
        XTestFakeMotionEvent (display, -1, rootX, rootY - 3 * step, 0);
        runIdle (20);
    }

    const uint32_t depthPort = 2;
    ASSERT_FALSE (hostSide.touches.empty()) << "the drag did not reach the host";
    ASSERT_EQ (hostSide.touches.back(), std::make_pair (depthPort, true));
    closeUi();
    XTestFakeButtonEvent (display, 1, False, 0);
    XSync (display, False);
    EXPECT_EQ (hostSide.touches.back(), std::make_pair (depthPort, false));
}
