#include "formats/EditSink.h"
#include "formats/EmbeddedEditor.h"
#include "formats/HostCall.h"
#include "formats/MessageLoopOwner.h"
#include "formats/lv2/Lv2Features.h"
#include "formats/lv2/Lv2Plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
/** The editor of a running plug-in instance, embedded in the host's window.
    Every edit made in it reaches the host as a write to the control port,
    between touch calls where the host offers them, and a preset as writes to
    the ports it changes; the engine follows the ports. What the host writes
    to the ports shows in the editor.
*/
class Lv2Ui : private EditSink
{
public:
    Lv2Ui (Lv2Plugin& pluginToEdit,
           void* parentWindow,
           LV2UI_Write_Function writeFunction,
           LV2UI_Controller controllerToWrite,
           const LV2UI_Resize* hostResize,
           const LV2UI_Touch* hostTouch,
           double hostScale) :
        plugin (pluginToEdit),
        write (writeFunction), controller (controllerToWrite), resize (hostResize), touch (hostTouch),
        editor (plugin.bridge.createEditor (parentWindow))
    {
        plugin.bridge.setEditSink (this);
        editor->onResizeRequest = [this] (int width, int height) { requestHostResize (width, height); };
        if (hostScale > 0.0)
            editor->setScale (hostScale);
        requestHostResize (editor->getWidth(), editor->getHeight());
    }

    ~Lv2Ui() override
    {
        // A drag the closing editor leaves open must not leave the host's control held.
        plugin.bridge.endOpenGestures();
        plugin.bridge.setEditSink (nullptr);
        plugin.editorOpen = false;
    }

    void* getWidget() const
    {
        return editor->getWindowHandle();
    }

    void portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
    {
        if (format != 0 || bufferSize != sizeof (float) || buffer == nullptr ||
            port >= (uint32_t) plugin.bridge.getNumParameters())
            return;

        float value;
        std::memcpy (&value, buffer, sizeof (value));
        plugin.bridge.showHostValue ((int) port, value);
    }

    int idle()
    {
        plugin.bridge.idle();
        return 0;
    }

    int hostResized (int width, int height)
    {
        editor->setSize (width, height);
        return 0;
    }

private:
    void gestureBegan (int index) override
    {
        setTouched (index, true);
    }

    void valueChanged (int index, float value) override
    {
        writePort (index, value);
    }

    void gestureEnded (int index) override
    {
        setTouched (index, false);
    }

    void stateReplaced (Replacement replacement, const std::vector<Value>& changed) override
    {
        // The host owns the ports: a preset takes effect as the values it
        // changed come back from them. The host's own state it knows.
        if (replacement == Replacement::byUser)
            for (const auto& [index, value] : changed)
                writePort (index, value);
    }

    /** The output choice lives in the state the host saves; no port tells of it. */
    void settingChanged() override
    {
    }

    void writePort (int index, float value)
    {
        write (controller, (uint32_t) index, sizeof (float), 0, &value);
    }

    void setTouched (int index, bool isTouched)
    {
        if (touch != nullptr && touch->touch != nullptr)
            touch->touch (touch->handle, (uint32_t) index, isTouched);
    }

    void requestHostResize (int width, int height)
    {
        if (resize != nullptr && resize->ui_resize != nullptr)
            resize->ui_resize (resize->handle, width, height);
    }

    Lv2Plugin& plugin;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* resize;
    const LV2UI_Touch* touch;
    /** The host's UI thread runs the framework's messages while the editor is open. */
    MessageLoopOwner::EditorLease messageLoop;
    std::unique_ptr<EmbeddedEditor> editor;
};

/** The scale the host's options give for the UI (ui:scaleFactor, host pixels
    per editor pixel), or 0 where they give none.
*/
double findScaleFactor (const LV2_Feature* const* features)
{
    const auto* options = static_cast<const LV2_Options_Option*> (findLv2Feature (features, LV2_OPTIONS__options));
    const auto* map = static_cast<const LV2_URID_Map*> (findLv2Feature (features, LV2_URID__map));
    if (options == nullptr || map == nullptr || map->map == nullptr)
        return 0.0;

    const auto scaleFactor = map->map (map->handle, LV2_UI__scaleFactor);
    const auto floatType = map->map (map->handle, LV2_ATOM__Float);
    const auto doubleType = map->map (map->handle, LV2_ATOM__Double);
    for (const auto* option = options; option->key != 0 || option->value != nullptr; ++option)
    {
        if (option->key != scaleFactor || option->value == nullptr)
            continue;
        if (option->type == floatType && option->size == sizeof (float))
            return *static_cast<const float*> (option->value);
        if (option->type == doubleType && option->size == sizeof (double))
            return *static_cast<const double*> (option->value);
    }
    return 0.0;
}

Lv2Ui* asUi (LV2UI_Handle handle)
{
    return static_cast<Lv2Ui*> (handle);
}

LV2UI_Handle instantiate (const LV2UI_Descriptor*,
                          const char* pluginUri,
                          const char*,
                          LV2UI_Write_Function writeFunction,
                          LV2UI_Controller controller,
                          LV2UI_Widget* widget,
                          const LV2_Feature* const* features)
{
    // The editor works on the running instance itself, inside the host's window.
    auto* plugin = static_cast<Lv2Plugin*> (const_cast<void*> (findLv2Feature (features, LV2_INSTANCE_ACCESS_URI)));
    auto* parent = const_cast<void*> (findLv2Feature (features, LV2_UI__parent));
    if (pluginUri == nullptr || std::strcmp (pluginUri, WENDLE_LV2_URI) != 0 || plugin == nullptr ||
        parent == nullptr || writeFunction == nullptr || widget == nullptr)
        return nullptr;

    // One instance has one editor; a second would share, and then destroy, the first's.
    if (plugin->editorOpen)
        return nullptr;

    return hostCall (nullptr,
                     [&]() -> LV2UI_Handle
                     {
                         auto ui = std::make_unique<Lv2Ui> (
                             *plugin,
                             parent,
                             writeFunction,
                             controller,
                             static_cast<const LV2UI_Resize*> (findLv2Feature (features, LV2_UI__resize)),
                             static_cast<const LV2UI_Touch*> (findLv2Feature (features, LV2_UI__touch)),
                             findScaleFactor (features));
                         *widget = ui->getWidget();
                         plugin->editorOpen = true;
                         return ui.release();
                     });
}

void cleanup (LV2UI_Handle handle)
{
    hostCall ([&] { delete asUi (handle); });
}

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    hostCall ([&] { asUi (handle)->portEvent (port, bufferSize, format, buffer); });
}

const void* extensionData (const char* uri)
{
    // A failed idle call or resize answers non-zero: the editor cannot go on, or the size was not taken.
    static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle handle)
                                             { return hostCall (1, [&] { return asUi (handle)->idle(); }); } };
    static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle handle, int width, int height) {
                                          return hostCall (1,
                                                           [&] { return asUi (handle)->hostResized (width, height); });
                                      } };
    return hostCall (nullptr,
                     [&]() -> const void*
                     {
                         if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
                             return &idle;
                         if (std::strcmp (uri, LV2_UI__resize) == 0)
                             return &resize;
                         return nullptr;
                     });
}

const LV2UI_Descriptor descriptor { WENDLE_LV2_URI "#ui", instantiate, cleanup, portEvent, extensionData };
} // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
