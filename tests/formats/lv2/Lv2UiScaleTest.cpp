/*
 * Checks that the plug-in's X11 UI, loaded straight from its UI binary, sizes itself in host
 * pixels at the scale the ui:scaleFactor option gives, and maps clicks the same way. SetUp opens a
 * display, a DSP instance, the UI descriptor and a parent window. Each test then calls openUi with
 * a scale or none, drives the UI by calling its idle function, and reads what it reported back
 * through write and requestResize into the Heard record. TearDown closes in reverse order, because
 * the UI holds the instance handle and its cleanup lives in the library.
 */
#include "LilvHost.h"
#include "OwnXServer.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "XErrorCounter.h"
#include "XWindowTestHelpers.h"

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace
{
const std::string pluginUri = WENDLE_LV2_URI;

// The environment variable wins over the built-in path, and LilvHost and the UI's instantiate both
// use this value, so both load the same bundle.
std::string bundleDirectory()
{
    if (const char* overridden = std::getenv ("WENDLE_TEST_LV2_BUNDLE"))
        return overridden;
    return WENDLE_LV2_BUNDLE;
}

/** What the host hears from the UI: its resize requests and port writes. */
struct Heard
{
    // Sizes in the order the UI asked for them; the first is taken as the size it opened at.
    std::vector<std::pair<int, int>> resizeRequests;
    // Only float writes of protocol 0 land here; write drops every other kind.
    std::vector<std::pair<uint32_t, float>> writes;
};

/** The plug-in's UI in a host window, opened with the options a host passes:
    here the scale of a HiDPI screen, ui:scaleFactor, or none.
*/
class Lv2UiScale : public testing::Test
{
protected:
    void SetUp() override
    {
        // On the process's own server: windows of tests running beside it cannot take its clicks.
        if (ownXServer() == nullptr)
            GTEST_SKIP() << "no X server: install Xvfb or run under xvfb-run";
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);

        // The UI needs this instance, because openUi hands its handle over as the instance-access
        // feature.
        dsp = lilv.instantiate (48000.0, 512);
        ASSERT_NE (dsp, nullptr);
        library = dlopen (lilv.uiBinaryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();
        auto entry = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2ui_descriptor"));
        ASSERT_NE (entry, nullptr);
        descriptor = entry (0);
        ASSERT_NE (descriptor, nullptr);

        // 1500 x 1000 is the largest editor at scale 2, so every case fits inside the parent.
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1500, 1000, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);
    }

    void TearDown() override
    {
        // The UI goes first: it was given the instance and the parent window, and its cleanup is
        // code in the library that dlclose unloads.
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

    void openUi (std::optional<float> scaleFactor)
    {
        heard = {};
        // The option points at this member, not at the argument, so the value outlives openUi;
        // with no scale only the terminating entry goes in.
        scale = scaleFactor.value_or (0.0f);
        options.clear();
        if (scaleFactor)
            options.push_back ({ LV2_OPTIONS_INSTANCE,
                                 0,
                                 lilv.map (LV2_UI__scaleFactor),
                                 sizeof (float),
                                 lilv.map (LV2_ATOM__Float),
                                 &scale });
        // An all-zero entry ends the options list.
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        const LV2_Feature featureData[] = {
            { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (dsp->get()) },
            { LV2_UI__parent, reinterpret_cast<void*> (parent) },
            { LV2_UI__resize, &resize },
            { LV2_UI__idleInterface, nullptr },
            { LV2_URID__map, lilv.mapFeature() },
            { LV2_OPTIONS__options, options.data() },
        };
        std::vector<const LV2_Feature*> features;
        for (const auto& feature : featureData)
            features.push_back (&feature);
        // The feature list handed to instantiate ends with a null pointer.
        features.push_back (nullptr);

        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate (
            descriptor, pluginUri.c_str(), bundleDirectory().c_str(), write, &heard, &widget, features.data());
        ASSERT_NE (ui, nullptr);
        // The widget is the editor's X window id, passed back as a pointer.
        editorWindow = (Window) reinterpret_cast<uintptr_t> (widget);
        idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        uiResize = static_cast<const LV2UI_Resize*> (descriptor->extension_data (LV2_UI__resize));
        ASSERT_NE (idle, nullptr);
        ASSERT_NE (uiResize, nullptr);
        // Viewable is enough: at scale 2 the editor is larger than the screen, whose image cannot be read whole.
        const auto viewable = [this]
        {
            XWindowAttributes attributes {};
            return XGetWindowAttributes (display, editorWindow, &attributes) && attributes.map_state == IsViewable;
        };
        // Only viewable: before it is, its size and coordinate lookups do not yet mean anything.
        ASSERT_TRUE (idleUntil (viewable, [this] { idleOnce(); })) << "the editor never showed";
        // Extra idle time so the first resize request and the first size taken have settled before
        // tests read them.
        runIdle (100);
    }

    void closeUi()
    {
        if (ui != nullptr)
            descriptor->cleanup (ui);
        ui = nullptr;
    }

    void idleOnce()
    {
        idle->idle (ui);
        // Syncing after each idle makes the UI's X requests reach the server before the next check
        // reads window state.
        XSync (display, False);
    }

    void runIdle (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        // Idles repeatedly until the deadline passes, whatever the UI does meanwhile.
        idleUntil ([end] { return std::chrono::steady_clock::now() > end; }, [this] { idleOnce(); });
    }

    std::pair<int, int> editorSize()
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, editorWindow, &attributes);
        return { attributes.width, attributes.height };
    }

    /** Clicks the editor at a point in the host's pixels. */
    void click (int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child;
        // XTest moves the pointer in root coordinates, so the point in the editor is translated
        // first. The pauses let the UI see the motion before the press, and the press before the
        // release.
        XTranslateCoordinates (display, editorWindow, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent (display, -1, rootX, rootY, 0);
        runIdle (100);
        XTestFakeButtonEvent (display, 1, True, 0);
        runIdle (100);
        XTestFakeButtonEvent (display, 1, False, 0);
        runIdle (200);
    }

    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        // A host gets protocol 0 for plain port values, and only writes of exactly one float are
        // taken.
        if (protocol == 0 && size == sizeof (float))
            static_cast<Heard*> (const_cast<void*> (controller))
                ->writes.emplace_back (port, *static_cast<const float*> (buffer));
    }

    static int requestResize (LV2UI_Feature_Handle handle, int width, int height)
    {
        static_cast<Heard*> (handle)->resizeRequests.emplace_back (width, height);
        // Returning 0 reports that the host accepted the size.
        return 0;
    }

    LilvHost lilv { bundleDirectory(), pluginUri };
    std::unique_ptr<LilvHost::Instance> dsp;
    Display* display = nullptr;
    Window parent = 0, editorWindow = 0;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    const LV2UI_Resize* uiResize = nullptr;
    LV2UI_Handle ui = nullptr;

    Heard heard;
    // The handle is the same Heard that openUi resets, so each opening starts with no requests.
    LV2UI_Resize resize { &heard, requestResize };
    float scale = 0.0f;
    std::vector<LV2_Options_Option> options;
};
} // namespace

// The editor takes the host's scale: its sizes, asked for and taken, are in
// the host's pixels, from 600 x 400 times the scale to 750 x 500 times it. A
// scale outside 1 to 4 is ignored. No size or scale causes an X error.
TEST_F (Lv2UiScale, SizesAreInTheHostsPixelsAtItsScale)
{
    // Counts X errors over every case, including the out-of-range scales and sizes.
    const XErrorCounter errors;
    const struct
    {
        std::optional<float> scaleFactor;
        std::pair<int, int> smallest, largest;
    } cases[] = {
        { std::nullopt, { 600, 400 }, { 750, 500 } }, { 1.0f, { 600, 400 }, { 750, 500 } },
        { 2.0f, { 1200, 800 }, { 1500, 1000 } },      { 1.5f, { 900, 600 }, { 1125, 750 } },
        { 8.0f, { 600, 400 }, { 750, 500 } },         { 0.5f, { 600, 400 }, { 750, 500 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scaleFactor ? std::to_string (*c.scaleFactor) : "no scale");
        openUi (c.scaleFactor);
        ASSERT_FALSE (heard.resizeRequests.empty());
        EXPECT_EQ (heard.resizeRequests.front(), c.smallest);
        EXPECT_EQ (editorSize(), c.smallest);

        // Offering 4000 x 4000 must clamp to the largest size, and 1 x 1 back to the smallest.
        uiResize->ui_resize (ui, 4000, 4000);
        runIdle (100);
        EXPECT_EQ (editorSize(), c.largest);
        uiResize->ui_resize (ui, 1, 1);
        runIdle (100);
        EXPECT_EQ (editorSize(), c.smallest);
        closeUi();
    }
    EXPECT_EQ (errors.seen(), 0) << errors.describe();
}

// At scale 2, a click at twice the point where the triangle shape button sits
// in the editor's own 600 x 400 presses that button.
TEST_F (Lv2UiScale, ClicksLandOnTheControlDrawnUnderThem)
{
    openUi (2.0f);
    heard.writes.clear();
    // In host pixels at scale 2, this is (60, 108) in the editor's own 600 x 400.
    click (120, 216);
    // The result is not asserted: if no write comes, the comparison below fails with the list
    // shown.
    idleUntil ([this] { return !heard.writes.empty(); }, [this] { idleOnce(); });

    // The button writes 1 to port 6; any other write, or a second one, fails the comparison.
    const uint32_t waveshapePort = 6;
    EXPECT_EQ (heard.writes, (std::vector<std::pair<uint32_t, float>> { { waveshapePort, 1.0f } }));
}
