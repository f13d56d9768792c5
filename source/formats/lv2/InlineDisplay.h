#pragma once

#include "formats/FormatBridge.h"
#include "formats/LatestValue.h"
#include "formats/lv2/InlineDisplayExtension.h"
#include "gui/SweepPicture.h"

#include <lv2/core/lv2.h>

#include <cstdint>

/** The plug-in's picture in a host's mixer strip (the inline-display
    extension): at the end of a block, at most updatesPerSecond times a
    second, the audio thread publishes what the picture shows and asks the
    host to draw it again if that has changed visibly; the host's GUI thread
    draws it, at the same time, from the last scene published. Nothing is
    shared but that scene, which passes without a lock.
*/
class InlineDisplay
{
public:
    static constexpr double updatesPerSecond = 30.0;

    /** Takes the host's queue_draw feature, where it offers one. */
    InlineDisplay (const FormatBridge& bridge, double sampleRate, const LV2_Feature* const* features);

    /** After each block, on the audio thread: when an update is due,
        publishes the scene and asks for a redraw where it changed. Real-time safe.
    */
    void update (const FormatBridge& bridge, uint32_t numSamples) noexcept;

    /** Draws the last scene published, within width and maxHeight; null where
        no pixel fits. On the host's GUI thread; allocates on its first call only.
    */
    LV2_Inline_Display_Image_Surface* render (uint32_t width, uint32_t maxHeight);

private:
    const LV2_Inline_Display* host = nullptr;
    const int waveshapeIndex, onoffIndex;

    // The audio thread's.
    const uint32_t framesPerUpdate;
    uint32_t framesSinceUpdate = 0;
    SweepPicture::Scene sceneAtRedraw;

    LatestValue<SweepPicture::Scene> published;

    // The GUI thread's.
    SweepPicture picture;
    SweepPicture::Scene sceneDrawn;
    LV2_Inline_Display_Image_Surface surface {};
};
