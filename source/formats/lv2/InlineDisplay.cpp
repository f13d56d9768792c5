#include "formats/lv2/InlineDisplay.h"

#include "formats/lv2/Lv2Features.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** The voice lanes the picture's voices are taken from: voice 1 (channel 0),
    voice 2 (as channel 0 runs it) and voice 3 (channel 1).
*/
constexpr int voiceLanes[SweepPicture::numVoices] = { 0, 1, 3 };

int asInt (uint32_t value)
{
    return (int) std::min (value, (uint32_t) std::numeric_limits<int>::max());
}
} // namespace

InlineDisplay::InlineDisplay (const FormatBridge& bridge, double sampleRate, const LV2_Feature* const* features) :
    host (static_cast<const LV2_Inline_Display*> (findLv2Feature (features, inlineDisplayQueueDrawUri))),
    waveshapeIndex (bridge.indexOf (ParameterIds::waveshape)), onoffIndex (bridge.indexOf (ParameterIds::onoff)),
    framesPerUpdate ((uint32_t) std::ceil (sampleRate / updatesPerSecond)), framesSinceUpdate (framesPerUpdate)
{
    if (host != nullptr && host->queue_draw == nullptr)
        host = nullptr;
}

void InlineDisplay::update (const FormatBridge& bridge, uint32_t numSamples) noexcept
{
    // The first block is published at its end, and then one after each thirtieth of a second.
    framesSinceUpdate = (uint32_t) std::min<uint64_t> (framesPerUpdate, (uint64_t) framesSinceUpdate + numSamples);
    if (framesSinceUpdate < framesPerUpdate)
        return;
    framesSinceUpdate = 0;

    SweepPicture::Scene scene;
    for (int voice = 0; voice < SweepPicture::numVoices; ++voice)
        scene.voices[(size_t) voice] = bridge.getVoiceSweep (voiceLanes[voice]);
    scene.waveshape = (int) bridge.getValue (waveshapeIndex);
    scene.engaged = bridge.getValue (onoffIndex) == 1.0f;
    scene.meterLevels = { bridge.getMeterLevel (0), bridge.getMeterLevel (1) };
    published.store (scene);

    if (host == nullptr || !scene.differsVisiblyFrom (sceneAtRedraw))
        return;

    sceneAtRedraw = scene;
    host->queue_draw (host->handle);
}

LV2_Inline_Display_Image_Surface* InlineDisplay::render (uint32_t width, uint32_t maxHeight)
{
    // A read that keeps overlapping the audio thread's stores draws the scene drawn last.
    published.load (sceneDrawn);

    const auto* pixels = picture.draw (sceneDrawn, asInt (width), asInt (maxHeight));
    if (pixels == nullptr)
        return nullptr;

    const auto size = SweepPicture::sizeFor (asInt (width), asInt (maxHeight));
    // The host only reads them.
    surface.data = reinterpret_cast<unsigned char*> (const_cast<uint32_t*> (pixels));
    surface.width = size.width;
    surface.height = size.height;
    surface.stride = size.width * (int) sizeof (uint32_t);
    return &surface;
}
