// The editor as a GTK 3 widget, for GTK 3 hosts that cannot wrap X11 editors
// themselves (their UI library finds no module to embed one). It loads the
// plug-in's X11 editor from the bundle and embeds it in a GtkPlug shown
// through a GtkSocket, the widget handed to the host. Hosts that can wrap the
// X11 editor keep using it directly. Built apart from the plug-in, as only
// GTK 3 hosts may load GTK 3.

#include "formats/lv2/Lv2Features.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
/** The X11 editor inside a GtkPlug, embedded in the GtkSocket the host packs.
    Sizes pass both ways: the editor's wishes become the widget's size
    request, the host's allocation becomes the editor's size. Idle calls come
    from a GLib timer, and key presses that GTK delivers to the plug or the
    socket are sent on to the editor's window.
*/
class Lv2Gtk3Ui
{
public:
    Lv2Gtk3Ui (void* x11UiLibrary, const LV2UI_Descriptor& x11UiDescriptor, const LV2UI_Resize* resizeOfHost) :
        library (x11UiLibrary), x11Ui (x11UiDescriptor), hostResize (resizeOfHost), plug (gtk_plug_new (0)),
        socket (gtk_socket_new())
    {
        g_object_ref_sink (socket);
        g_signal_connect_after (socket, "realize", G_CALLBACK (onSocketRealized), this);
        g_signal_connect (socket, "plug-removed", G_CALLBACK (onPlugRemoved), this);
        g_signal_connect (socket, "destroy", G_CALLBACK (onSocketDestroyed), this);
        g_signal_connect (plug, "destroy", G_CALLBACK (onPlugDestroyed), this);
        g_signal_connect (plug, "size-allocate", G_CALLBACK (onPlugAllocated), this);
        g_signal_connect (plug, "key-press-event", G_CALLBACK (onKey), this);
        g_signal_connect (plug, "key-release-event", G_CALLBACK (onKey), this);
        g_signal_connect (socket, "key-press-event", G_CALLBACK (onKey), this);
        g_signal_connect (socket, "key-release-event", G_CALLBACK (onKey), this);
    }

    ~Lv2Gtk3Ui()
    {
        closeEditor();
        // Still embedded, the plug leaves the socket, which stays the host's.
        if (plug != nullptr)
            gtk_widget_destroy (plug);
        g_signal_handlers_disconnect_by_data (socket, this);
        g_object_unref (socket);
        dlclose (library);
    }

    /** Opens the X11 editor in the plug, with the host's features but the
        plug as its parent and this widget's resizing in place of the host's.
    */
    bool openEditor (const char* pluginUri,
                     const char* bundlePath,
                     LV2UI_Write_Function write,
                     LV2UI_Controller controller,
                     const LV2_Feature* const* hostFeatures)
    {
        auto* const parent = reinterpret_cast<void*> ((uintptr_t) gtk_plug_get_id (GTK_PLUG (plug)));
        const LV2_Feature parentFeature { LV2_UI__parent, parent };
        const LV2_Feature resizeFeature { LV2_UI__resize, &editorResize };
        const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        std::vector<const LV2_Feature*> features { &parentFeature, &resizeFeature, &idleFeature };
        for (auto* const* feature = hostFeatures; feature != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, LV2_UI__parent) != 0 &&
                std::strcmp ((*feature)->URI, LV2_UI__resize) != 0 &&
                std::strcmp ((*feature)->URI, LV2_UI__idleInterface) != 0)
                features.push_back (*feature);
        features.push_back (nullptr);

        LV2UI_Widget editorWidget = nullptr;
        editor = x11Ui.instantiate (&x11Ui, pluginUri, bundlePath, write, controller, &editorWidget, features.data());
        if (editor == nullptr)
            return false;

        editorWindow = (Window) (uintptr_t) editorWidget;
        idle = static_cast<const LV2UI_Idle_Interface*> (x11Ui.extension_data (LV2_UI__idleInterface));
        editorSize = static_cast<const LV2UI_Resize*> (x11Ui.extension_data (LV2_UI__resize));
        if (idle != nullptr && idle->idle != nullptr)
            idleTimer = g_timeout_add (1000 / idleCallsPerSecond, onIdleTimer, this);
        gtk_widget_show (plug);
        return true;
    }

    GtkWidget* getWidget() const
    {
        return socket;
    }

    void portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
    {
        if (editor != nullptr && x11Ui.port_event != nullptr)
            x11Ui.port_event (editor, port, bufferSize, format, buffer);
    }

private:
    static constexpr unsigned idleCallsPerSecond = 30;

    /** Closes the editor while the plug's window still holds it. */
    void closeEditor()
    {
        if (idleTimer != 0)
            g_source_remove (idleTimer);
        idleTimer = 0;
        if (editor != nullptr)
            x11Ui.cleanup (editor);
        editor = nullptr;
        editorWindow = 0;
    }

    static int onEditorResizeRequest (LV2UI_Feature_Handle handle, int width, int height)
    {
        auto& ui = *static_cast<Lv2Gtk3Ui*> (handle);
        if (ui.plug != nullptr)
            gtk_widget_set_size_request (ui.plug, width, height);
        gtk_widget_set_size_request (ui.socket, width, height);
        if (ui.hostResize != nullptr && ui.hostResize->ui_resize != nullptr)
            ui.hostResize->ui_resize (ui.hostResize->handle, width, height);
        return 0;
    }

    static void onSocketRealized (GtkWidget*, gpointer self)
    {
        auto& ui = *static_cast<Lv2Gtk3Ui*> (self);
        if (ui.plug == nullptr || ui.editor == nullptr ||
            gtk_socket_get_plug_window (GTK_SOCKET (ui.socket)) != nullptr)
            return;
        gtk_socket_add_id (GTK_SOCKET (ui.socket), gtk_plug_get_id (GTK_PLUG (ui.plug)));
        gtk_widget_set_can_focus (ui.plug, TRUE);
        gtk_widget_grab_focus (ui.plug);
    }

    /** Hosts may destroy the widget before they clean the editor up; the
        plug then leaves the socket, which must not destroy itself in turn.
    */
    static gboolean onPlugRemoved (GtkSocket*, gpointer self)
    {
        static_cast<Lv2Gtk3Ui*> (self)->closeEditor();
        return TRUE;
    }

    static void onSocketDestroyed (GtkWidget*, gpointer self)
    {
        static_cast<Lv2Gtk3Ui*> (self)->closeEditor();
    }

    static void onPlugDestroyed (GtkWidget*, gpointer self)
    {
        auto& ui = *static_cast<Lv2Gtk3Ui*> (self);
        ui.closeEditor();
        ui.plug = nullptr;
    }

    static void onPlugAllocated (GtkWidget*, GdkRectangle* allocation, gpointer self)
    {
        auto& ui = *static_cast<Lv2Gtk3Ui*> (self);
        if (ui.editor == nullptr || ui.editorSize == nullptr || ui.editorSize->ui_resize == nullptr)
            return;
        ui.editorSize->ui_resize (ui.editor, allocation->width, allocation->height);
    }

    static gboolean onIdleTimer (gpointer self)
    {
        auto& ui = *static_cast<Lv2Gtk3Ui*> (self);
        if (ui.idle->idle (ui.editor) == 0)
            return G_SOURCE_CONTINUE;
        ui.idleTimer = 0;
        return G_SOURCE_REMOVE;
    }

    static gboolean onKey (GtkWidget* widget, GdkEventKey* event, gpointer self)
    {
        auto& ui = *static_cast<Lv2Gtk3Ui*> (self);
        auto* const window = gtk_widget_get_window (widget);
        if (ui.editorWindow == 0 || window == nullptr || !GDK_IS_X11_WINDOW (window))
            return FALSE;

        XKeyEvent key {};
        key.type = event->type == GDK_KEY_PRESS ? KeyPress : KeyRelease;
        key.display = GDK_WINDOW_XDISPLAY (window);
        key.window = ui.editorWindow;
        key.root = GDK_WINDOW_XID (gdk_screen_get_root_window (gdk_window_get_screen (window)));
        key.time = event->time;
        key.state = event->state;
        key.keycode = event->hardware_keycode;
        key.same_screen = True;
        XSendEvent (key.display, ui.editorWindow, False, NoEventMask, reinterpret_cast<XEvent*> (&key));
        return TRUE;
    }

    void* library;
    const LV2UI_Descriptor& x11Ui;
    const LV2UI_Resize* hostResize;
    LV2UI_Resize editorResize { this, onEditorResizeRequest };
    GtkWidget* plug;
    GtkWidget* socket;
    LV2UI_Handle editor = nullptr;
    Window editorWindow = 0;
    const LV2UI_Idle_Interface* idle = nullptr;
    const LV2UI_Resize* editorSize = nullptr;
    guint idleTimer = 0;
};

LV2UI_Handle instantiate (const LV2UI_Descriptor*,
                          const char* pluginUri,
                          const char* bundlePath,
                          LV2UI_Write_Function writeFunction,
                          LV2UI_Controller controller,
                          LV2UI_Widget* widget,
                          const LV2_Feature* const* features)
{
    if (pluginUri == nullptr || bundlePath == nullptr || widget == nullptr)
        return nullptr;

    // The host has loaded the plug-in's binary already; this shares its copy.
    auto binary = std::string (bundlePath);
    if (!binary.empty() && binary.back() != '/')
        binary += '/';
    binary += WENDLE_LV2_BINARY;
    void* library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;

    using DescriptorFunction = const LV2UI_Descriptor* (*) (uint32_t);
    const auto descriptorFunction = reinterpret_cast<DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    const auto* x11Ui = descriptorFunction != nullptr ? descriptorFunction (0) : nullptr;
    if (x11Ui == nullptr || std::strcmp (x11Ui->URI, WENDLE_LV2_URI "#ui") != 0)
    {
        dlclose (library);
        return nullptr;
    }

    auto* ui =
        new Lv2Gtk3Ui (library, *x11Ui, static_cast<const LV2UI_Resize*> (findLv2Feature (features, LV2_UI__resize)));
    if (!ui->openEditor (pluginUri, bundlePath, writeFunction, controller, features))
    {
        delete ui;
        return nullptr;
    }
    *widget = ui->getWidget();
    return ui;
}

void cleanup (LV2UI_Handle handle)
{
    delete static_cast<Lv2Gtk3Ui*> (handle);
}

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    static_cast<Lv2Gtk3Ui*> (handle)->portEvent (port, bufferSize, format, buffer);
}

const void* extensionData (const char*)
{
    return nullptr;
}

const LV2UI_Descriptor descriptor { WENDLE_LV2_URI "#gtk3ui", instantiate, cleanup, portEvent, extensionData };
} // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
