#pragma once

#include "formats/FormatBridge.h"
#include "formats/MessageLoopOwner.h"
#include "formats/lv2/InlineDisplay.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

/** The LV2 plug-in: the bridge's parameters as control input ports in their
    order, then two audio inputs and two audio outputs. The host owns the
    control ports' values; a value is taken when it changes, and all of them
    again after a state restore, so the plug-in always runs at what the host
    shows.
*/
class Lv2Plugin
{
public:
    static constexpr uint32_t firstAudioInputPort = FormatBridge::numParameters;
    static constexpr uint32_t firstAudioOutputPort = firstAudioInputPort + 2;
    static constexpr uint32_t numPorts = firstAudioOutputPort + 2;

    /** The largest block a host that does not say otherwise is prepared for;
        longer blocks are processed in pieces of this size.
    */
    static constexpr int defaultMaximumBlockSize = 4096;

    /** The state key, and its text form: the host state blob in base64, as
        earlier versions of the plug-in stored it.
    */
    static const char* stateKey();

    Lv2Plugin (double sampleRate, const LV2_Feature* const* features);

    void connectPort (uint32_t port, void* data);
    void activate();
    void run (uint32_t numSamples);

    /** Whether the host can store and restore state (it maps URIs). */
    bool hasState() const
    {
        return uridMap != nullptr;
    }

    LV2_State_Status saveState (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restoreState (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    /** The host owns the control ports: the editor's edits reach the engine
        only as the ports' values come back.
    */
    FormatBridge bridge { FormatBridge::Edits::comeBackFromTheHost };

    /** Whether an editor of this instance is open. The host's UI thread only. */
    bool editorOpen = false;

    /** The picture in the host's mixer strip, for hosts that show one. */
    InlineDisplay inlineDisplay;

private:
    /** The framework's messages are dispatched while the instance lives, editor or not. */
    MessageLoopOwner::InstanceLease messageLoop;

    double sampleRate;
    int maximumBlockSize = defaultMaximumBlockSize;
    const LV2_URID_Map* uridMap = nullptr;
    LV2_URID stateKeyUrid = 0, atomStringUrid = 0;

    /** Where a control port the host has not connected reads: a value the
        bridge refuses, so the parameter keeps what it has.
    */
    static constexpr float unconnectedControl = std::numeric_limits<float>::quiet_NaN();
    std::array<const float*, FormatBridge::numParameters> controls {};
    std::array<float, FormatBridge::numParameters> lastTaken {};
    std::array<const float*, 2> inputs {};
    std::array<float*, 2> outputs {};

    /** Set by a restore: every control port is taken again with the next block. */
    std::atomic<bool> takeAllControls { true };
};
