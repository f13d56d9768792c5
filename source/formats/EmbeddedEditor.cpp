// On Linux, the framework's X11 declarations: its display connection and the atoms it keeps.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "formats/EmbeddedEditor.h"

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
// The framework's own plug-in wrappers drive its event loop this way on Linux.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** The framework looks its window-manager atoms up only where they exist
    already, and keeps those of them it needs most from the moment it opens
    its display connection. On a server without a window manager nobody may
    have made them by then, and a kept atom 0 makes requests that an X server
    answers with errors, which end a host using Xlib's default error handler.
    Making them with a connection of one's own is not enough: the framework
    has kept its zeros by then, and a server forgets atoms when its last client
    leaves. So they are made on the framework's own connection, which holds
    them as long as the framework uses them, and the kept ones looked up again.
*/
void makeWindowManagerAtoms()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return;

    const char* names[] = { "WM_PROTOCOLS",
                            "WM_TAKE_FOCUS",
                            "WM_DELETE_WINDOW",
                            "WM_CHANGE_STATE",
                            "WM_STATE",
                            "_NET_WM_PING",
                            "_NET_WM_WINDOW_TYPE",
                            "_NET_WM_WINDOW_TYPE_NORMAL",
                            "_NET_WM_WINDOW_TYPE_COMBO",
                            "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN",
                            "_NET_WM_STATE_FULLSCREEN",
                            "_NET_WM_ALLOWED_ACTIONS",
                            "_NET_FRAME_EXTENTS",
                            "_NET_WORKAREA",
                            "_MOTIF_WM_HINTS" };
    constexpr int count = (int) (sizeof (names) / sizeof (names[0]));
    Atom atoms[count];

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XInternAtoms (display, const_cast<char**> (names), count, False, atoms);

    // The framework hands its kept atoms out read-only, but owns them as a
    // plain member; they change nowhere else after its connection opened.
    auto& kept = const_cast<juce::XWindowSystemUtilities::Atoms&> (windowSystem->getAtoms());
    if (kept.state != atoms[4] || kept.protocols != atoms[0])
        kept = juce::XWindowSystemUtilities::Atoms (display);
}
} // namespace
#endif

/** The editor's desktop window inside the host's: the framework puts a
    component on the desktop, not an editor directly, so that the editor's
    own bounds and scale stay its own.
*/
class EmbeddedEditor::Holder : public juce::Component
{
public:
    Holder()
    {
        setOpaque (true);
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
    }
};

EmbeddedEditor::EmbeddedEditor (juce::AudioProcessor& processorToEdit, void* parentWindow) : processor (processorToEdit)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    holder = std::make_unique<Holder>();
    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return;

    holder->addAndMakeVisible (*editor);
    fitHolder();
    holder->setVisible (true);
    editor->addComponentListener (this);
    if (parentWindow != nullptr)
        setParent (parentWindow);
}

EmbeddedEditor::~EmbeddedEditor()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        holder->removeChildComponent (editor.get());
        editor.reset();
    }
    holder.reset();
}

int EmbeddedEditor::getWidth() const
{
    return editor != nullptr ? toHostPixels (editor->getWidth()) : 0;
}

int EmbeddedEditor::getHeight() const
{
    return editor != nullptr ? toHostPixels (editor->getHeight()) : 0;
}

bool EmbeddedEditor::canResize() const
{
    return editor != nullptr && editor->isResizable();
}

juce::Rectangle<int> EmbeddedEditor::constrain (int width, int height) const
{
    if (editor == nullptr)
        return {};

    // In the editor's own pixels, so that every size offered is one it can take.
    juce::Rectangle<int> bounds (0,
                                 0,
                                 juce::jmax (1, juce::roundToInt (width / getScale())),
                                 juce::jmax (1, juce::roundToInt (height / getScale())));
    if (auto* constrainer = editor->getConstrainer())
    {
        // Within the limits first, then to the aspect ratio, keeping the width
        // unless that takes the height out of its limits.
        bounds.setSize (
            juce::jlimit (constrainer->getMinimumWidth(), constrainer->getMaximumWidth(), bounds.getWidth()),
            juce::jlimit (constrainer->getMinimumHeight(), constrainer->getMaximumHeight(), bounds.getHeight()));
        const auto aspect = constrainer->getFixedAspectRatio();
        if (aspect > 0.0)
        {
            auto h = juce::roundToInt (bounds.getWidth() / aspect);
            if (h < constrainer->getMinimumHeight() || h > constrainer->getMaximumHeight())
            {
                h = juce::jlimit (constrainer->getMinimumHeight(), constrainer->getMaximumHeight(), h);
                bounds.setWidth (juce::roundToInt (h * aspect));
            }
            bounds.setHeight (h);
        }
    }
    else if (!editor->isResizable())
    {
        bounds.setSize (editor->getWidth(), editor->getHeight());
    }
    return { toHostPixels (bounds.getWidth()), toHostPixels (bounds.getHeight()) };
}

juce::Rectangle<int> EmbeddedEditor::setSize (int width, int height)
{
    const auto bounds = constrain (width, height);
    if (editor != nullptr)
    {
        const juce::ScopedValueSetter<bool> resizing (hostResizing, true);
        editor->setSize (juce::roundToInt (bounds.getWidth() / getScale()),
                         juce::roundToInt (bounds.getHeight() / getScale()));
        fitHolder();
    }
    return bounds;
}

bool EmbeddedEditor::setScale (double newScale)
{
    if (!(newScale >= minimumScale && newScale <= maximumScale))
        return false;

    hostScale = newScale;
    if (editor != nullptr)
    {
        const juce::ScopedValueSetter<bool> resizing (hostResizing, true);
        fitHolder();
    }
    return true;
}

double EmbeddedEditor::getScale() const
{
    return hostScale.value_or (platformScale());
}

double EmbeddedEditor::platformScale()
{
    // The framework scales its windows by the desktop's own setting; a host that
    // states no scale of its own gets that.
    auto& desktop = juce::Desktop::getInstance();
    if (auto* display = desktop.getDisplays().getPrimaryDisplay())
        return display->scale / desktop.getGlobalScaleFactor();
    return 1.0;
}

int EmbeddedEditor::toHostPixels (int editorPixels) const
{
    return juce::roundToInt (editorPixels * getScale());
}

void EmbeddedEditor::fitHolder()
{
    // The framework's windows already scale by the platform's factor; the editor makes up the rest.
    editor->setScaleFactor ((float) (getScale() / platformScale()));
    const auto shown = editor->getBoundsInParent();
    holder->setSize (shown.getWidth(), shown.getHeight());
}

void EmbeddedEditor::setVisible (bool shouldBeVisible)
{
    holder->setVisible (shouldBeVisible);
}

void EmbeddedEditor::setParent (void* parentWindow)
{
#if JUCE_LINUX || JUCE_BSD
    makeWindowManagerAtoms();
#endif
    const bool wasVisible = holder->isVisible();
    holder->setVisible (false);
    if (holder->isOnDesktop())
        holder->removeFromDesktop();
    holder->addToDesktop (0, parentWindow);
    holder->setVisible (wasVisible);
}

void* EmbeddedEditor::getWindowHandle() const
{
    return holder->getWindowHandle();
}

void EmbeddedEditor::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (!wasResized || hostResizing || editor == nullptr)
        return;

    fitHolder();
    if (onResizeRequest)
        onResizeRequest (getWidth(), getHeight());
}

void EmbeddedEditor::dispatchPendingMessages()
{
    auto* messageManager = juce::MessageManager::getInstance();
    messageManager->setCurrentThreadAsMessageThread();
#if JUCE_LINUX || JUCE_BSD
    // Bounded, so a stream of repaints cannot keep the host's idle call from returning.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
#endif
}
