#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

/** A processor's editor shown inside a window the host owns (an X11 window on
    Linux), for wrappers whose hosts drive the user interface from a thread
    of their own and give it time in idle or timer calls.

    Everything here runs on the host's user-interface thread, which becomes the
    framework's message thread: the host's calls come on it, and
    dispatchPendingMessages(), called from the host's idle or timer callback,
    delivers the framework's messages and window events there.
*/
class EmbeddedEditor : private juce::ComponentListener
{
public:
    /** Creates the editor inside parentWindow (an X11 window ID on Linux), or,
        without one, off screen until setParent() gives it one.
    */
    EmbeddedEditor (juce::AudioProcessor& processor, void* parentWindow);
    ~EmbeddedEditor() override;

    /** The editor's size in the host's pixels: its own size times the scale. */
    int getWidth() const;
    int getHeight() const;

    /** The size, in the host's pixels, the editor takes for a wished-for one:
        within its limits and at its aspect ratio, at the scale.
    */
    juce::Rectangle<int> constrain (int width, int height) const;

    /** Resizes the editor to the nearest size it allows; returns that size. */
    juce::Rectangle<int> setSize (int width, int height);

    bool canResize() const;

    /** Shows the editor at the host's scale, host pixels per editor pixel:
        2 doubles its size. Refuses scales outside minimumScale to maximumScale.
        Until a host states one, the desktop's own scale applies.
    */
    bool setScale (double scale);
    double getScale() const;

    static constexpr double minimumScale = 1.0, maximumScale = 4.0;

    void setVisible (bool shouldBeVisible);

    /** Moves the editor into another window of the host's. */
    void setParent (void* parentWindow);

    /** The window that holds the editor, a child of the parent window. */
    void* getWindowHandle() const;

    /** Called when the editor changes its own size (its corner resizer), so the
        host can resize the parent window.
    */
    std::function<void (int width, int height)> onResizeRequest;

    /** Makes the calling thread the framework's message thread and delivers
        every pending message and window event.
    */
    static void dispatchPendingMessages();

private:
    class Holder;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    static double platformScale();
    int toHostPixels (int editorPixels) const;
    /** Scales the editor and sizes its window to it. */
    void fitHolder();

    juce::AudioProcessor& processor;
    std::unique_ptr<Holder> holder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool hostResizing = false;
    std::optional<double> hostScale;
};
