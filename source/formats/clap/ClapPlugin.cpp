/*
 * Adapts one FormatBridge processor to the CLAP plug-in interface. Constant tables of C callbacks,
 * one per extension, and the plugin struct filled in by the constructor pass host calls to
 * ClapPlugin methods, mostly through hostCall. Each callback recovers the instance from
 * plugin_data. init creates the bridge and looks up the host's extensions, and activate prepares
 * the bridge; process then cuts each block at parameter-change events. Edits made in the editor
 * reach this class through the edit-sink callbacks and are queued. They are then sent to the host
 * as output events from process or flush, and request_flush asks the host for one of those calls.
 */
#include "formats/clap/ClapPlugin.h"
#include "formats/HostCall.h"

#include <clap/plugin-features.h>

#include <array>
#include <cmath>
#include <cstring>

namespace
{
// The null entry ends the list, since CLAP reads a descriptor's features up to a null pointer.
const char* features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT,
                           CLAP_PLUGIN_FEATURE_CHORUS,
                           CLAP_PLUGIN_FEATURE_STEREO,
                           CLAP_PLUGIN_FEATURE_MONO,
                           nullptr };

/** Channels of the port configurations, by id. */
constexpr std::array<uint32_t, ClapPlugin::numPortConfigs> portConfigChannels { 2, 1 };

// Only a count of exactly one is mono; any other count is reported as stereo.
const char* portType (uint32_t numChannels)
{
    return numChannels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
}

// Relies on plugin_data having been set to the instance in the constructor; there is no null
// check.
ClapPlugin& self (const clap_plugin_t* plugin)
{
    return *ClapPlugin::fromClapPlugin (plugin);
}

// The extensions, each call passed on to the instance; a call that throws
// fails as CLAP has it fail.

const clap_plugin_params_t paramsExtension {
    [] (const clap_plugin_t* plugin) { return hostCall (0u, [&] { return self (plugin).getNumParameters(); }); },
    [] (const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info)
    { return hostCall (false, [&] { return info != nullptr && self (plugin).getParameterInfo (index, *info); }); },
    [] (const clap_plugin_t* plugin, clap_id id, double* value)
    { return hostCall (false, [&] { return value != nullptr && self (plugin).getParameterValue (id, *value); }); },
    [] (const clap_plugin_t* plugin, clap_id id, double value, char* display, uint32_t size)
    { return hostCall (false, [&] { return self (plugin).valueToText (id, value, display, size); }); },
    [] (const clap_plugin_t* plugin, clap_id id, const char* display, double* value)
    { return hostCall (false, [&] { return value != nullptr && self (plugin).textToValue (id, display, *value); }); },
    [] (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out)
    { hostCall ([&] { self (plugin).flush (in, out); }); },
};

// There is one port in each direction, so both the input query and the output query answer 1.
const clap_plugin_audio_ports_t audioPortsExtension {
    [] (const clap_plugin_t*, bool) -> uint32_t { return 1; },
    [] (const clap_plugin_t* plugin, uint32_t index, bool isInput, clap_audio_port_info_t* info) {
        // A null info makes the call fail instead of being written through.
        return hostCall (false,
                         [&] { return info != nullptr && self (plugin).getAudioPortInfo (index, *info, isInput); });
    },
};

// Counting and describing configurations are static and need no instance, so a host can read them
// before init; only select goes through the instance.
const clap_plugin_audio_ports_config_t audioPortsConfigExtension {
    [] (const clap_plugin_t*) { return ClapPlugin::numPortConfigs; },
    [] (const clap_plugin_t*, uint32_t index, clap_audio_ports_config_t* config)
    { return hostCall (false, [&] { return config != nullptr && ClapPlugin::getPortConfig (index, *config); }); },
    [] (const clap_plugin_t* plugin, clap_id id)
    { return hostCall (false, [&] { return self (plugin).selectPortConfig (id); }); },
};

const clap_plugin_state_t stateExtension {
    [] (const clap_plugin_t* plugin, const clap_ostream_t* stream)
    {
        // A stream without a write function is refused before the instance is asked.
        return hostCall (
            false, [&] { return stream != nullptr && stream->write != nullptr && self (plugin).saveState (*stream); });
    },
    [] (const clap_plugin_t* plugin, const clap_istream_t* stream)
    {
        // Likewise, a stream without a read function is refused before loadState runs.
        return hostCall (
            false, [&] { return stream != nullptr && stream->read != nullptr && self (plugin).loadState (*stream); });
    },
};

// Only embedded X11 windows are accepted: the api must be X11 and the window must not float.
const clap_plugin_gui_t guiExtension {
    [] (const clap_plugin_t*, const char* api, bool isFloating)
    { return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && !isFloating; },
    [] (const clap_plugin_t*, const char** api, bool* isFloating)
    {
        // Null out-pointers refuse the query instead of being written to.
        if (api == nullptr || isFloating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *isFloating = false;
        return true;
    },
    [] (const clap_plugin_t* plugin, const char* api, bool isFloating)
    { return hostCall (false, [&] { return self (plugin).createGui (api, isFloating); }); },
    [] (const clap_plugin_t* plugin) { hostCall ([&] { self (plugin).destroyGui(); }); },
    [] (const clap_plugin_t* plugin, double scale)
    { return hostCall (false, [&] { return self (plugin).setGuiScale (scale); }); },
    [] (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
    {
        return hostCall (
            false, [&] { return width != nullptr && height != nullptr && self (plugin).getGuiSize (*width, *height); });
    },
    [] (const clap_plugin_t* plugin)
    {
        // can_resize answers with the horizontal flag from the same hints the host can query, so
        // the two answers agree.
        return hostCall (false,
                         [&]
                         {
                             clap_gui_resize_hints_t hints;
                             // hints is read only after getResizeHints returned true, which fills
                             // it; otherwise the && stops first.
                             return self (plugin).getResizeHints (hints) && hints.can_resize_horizontally;
                         });
    },
    [] (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints)
    { return hostCall (false, [&] { return hints != nullptr && self (plugin).getResizeHints (*hints); }); },
    [] (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
    {
        return hostCall (
            false,
            [&] { return width != nullptr && height != nullptr && self (plugin).adjustGuiSize (*width, *height); });
    },
    [] (const clap_plugin_t* plugin, uint32_t width, uint32_t height)
    { return hostCall (false, [&] { return self (plugin).setGuiSize (width, height); }); },
    [] (const clap_plugin_t* plugin, const clap_window_t* window)
    { return hostCall (false, [&] { return self (plugin).setGuiParent (window); }); },
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* plugin) { return hostCall (false, [&] { return self (plugin).showGui (true); }); },
    [] (const clap_plugin_t* plugin) { return hostCall (false, [&] { return self (plugin).showGui (false); }); },
};

const clap_plugin_timer_support_t timerExtension {
    [] (const clap_plugin_t* plugin, clap_id timerId) { hostCall ([&] { self (plugin).onTimer (timerId); }); },
};

// Gives nullptr when the host has no get_extension. The caller's type must match the extension
// that id names, because the pointer is cast without a check.
template <typename Extension> const Extension* hostExtension (const clap_host_t& host, const char* id)
{
    return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
}
} // namespace

const clap_plugin_descriptor_t ClapPlugin::descriptor {
    CLAP_VERSION_INIT,
    "audio.wendle.Wendle",
    "Wendle",
    "Wendle Audio",
    "https://wendle.audio",
    "https://wendle.audio",
    "https://wendle.audio",
    WENDLE_VERSION,
    "Stereo chorus with two swept delay voices per channel, Analog output and Sheen",
    features,
};

// Fills in the C plugin struct whose address the host holds. Pointing plugin_data at this object
// lets each callback find the instance. Nothing is allocated until init.
ClapPlugin::ClapPlugin (const clap_host_t& hostToUse) : host (hostToUse)
{
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p) { return hostCall (false, [&] { return self (p).init(); }); };
    // Deleting through the C pointer runs the destructor, which unhooks the instance from the
    // host.
    plugin.destroy = [] (const clap_plugin_t* p) { hostCall ([&] { delete fromClapPlugin (p); }); };
    plugin.activate = [] (const clap_plugin_t* p, double sampleRate, uint32_t minFrames, uint32_t maxFrames)
    { return hostCall (false, [&] { return self (p).activate (sampleRate, minFrames, maxFrames); }); };
    plugin.deactivate = [] (const clap_plugin_t* p) { hostCall ([&] { self (p).deactivate(); }); };
    plugin.start_processing = [] (const clap_plugin_t* p)
    { return hostCall (false, [&] { return self (p).startProcessing(); }); };
    // Nothing happens here, because process and reset depend only on the active flag.
    plugin.stop_processing = [] (const clap_plugin_t*) {};
    // Delay lines, feedback and oscillators start again as a fresh instance's,
    // so that what played before a seek is not heard after it.
    plugin.reset = [] (const clap_plugin_t* p) { hostCall ([&] { self (p).reset(); }); };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* processData)
    {
        // A null process struct and a thrown exception both answer CLAP_PROCESS_ERROR.
        return hostCall (CLAP_PROCESS_ERROR,
                         [&] { return processData != nullptr ? self (p).process (*processData) : CLAP_PROCESS_ERROR; });
    };
    // A null id gets nullptr, so getExtension never passes null to strcmp.
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id)
    { return hostCall (nullptr, [&] { return id != nullptr ? self (p).getExtension (id) : nullptr; }); };
    plugin.on_main_thread = [] (const clap_plugin_t*) {};
}

ClapPlugin::~ClapPlugin()
{
    // The host hears nothing more from an instance it destroys, but its timer goes.
    hostParams = nullptr;
    // Cleared before destroyGui, so that queueEdit and markDirty, if reached through the edit sink
    // during teardown, call nothing on the host.
    hostState = nullptr;
    destroyGui();
    // Only a timer that init actually registered is unregistered.
    if (timer && hostTimers != nullptr && hostTimers->unregister_timer != nullptr)
        hostTimers->unregister_timer (&host, *timer);
    // Unhooked before the bridge member is destroyed after this body, so that the bridge cannot
    // call back into an instance being torn down.
    if (bridge != nullptr)
        bridge->setEditSink (nullptr);
}

ClapPlugin* ClapPlugin::fromClapPlugin (const clap_plugin_t* clapPlugin)
{
    return static_cast<ClapPlugin*> (clapPlugin->plugin_data);
}

bool ClapPlugin::init()
{
    // A second init fails. Because the bridge is created only here, methods that check bridge also
    // fail before init.
    if (bridge != nullptr)
        return false;

    bridge = std::make_unique<FormatBridge>();

    // The host may lack any of these extensions, which leaves the pointer null; each use checks
    // for null first.
    hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    hostState = hostExtension<clap_host_state_t> (host, CLAP_EXT_STATE);
    hostGui = hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);
    hostTimers = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);

    bridge->setEditSink (this);

    // The host's timer runs the framework's messages for as long as the
    // instance lives, editor or not, so none pile up while the editor is closed.
    clap_id timerId = CLAP_INVALID_ID;
    // timer stays empty if the host has no timer support or refuses the request; createGui then
    // refuses to open an editor.
    if (hostTimers != nullptr && hostTimers->register_timer != nullptr &&
        hostTimers->register_timer (&host, timerPeriodMs, &timerId))
        timer = timerId;
    return true;
}

bool ClapPlugin::activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    // Refuses before init, while already active, and for an unusable rate, zero frames, or a
    // minimum above the maximum.
    if (bridge == nullptr || active || !FormatBridge::isUsableSampleRate (sampleRate) || maxFrames == 0 ||
        minFrames > maxFrames)
        return false;

    // The prepared size is capped. For example, with a cap of 4096, a host maximum of 8192
    // prepares 4096, and longer stretches are split by the processor, as processFrames notes.
    bridge->prepare (sampleRate, (int) juce::jmin (maxFrames, (uint32_t) FormatBridge::largestPreparedBlock));
    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    // Only the flag changes: process, reset and startProcessing refuse until the next activate,
    // and the channel count can be changed again.
    active = false;
}

bool ClapPlugin::startProcessing()
{
    return active;
}

void ClapPlugin::reset()
{
    // Before activation there is nothing prepared to clear, so reset does nothing.
    if (active)
        bridge->resetProcessing();
}

clap_process_status ClapPlugin::process (const clap_process_t& data)
{
    if (!active)
        return CLAP_PROCESS_ERROR;

    // selectPortConfig refuses while active, so this count stays fixed for the whole activation.
    const auto numChannels = (uint32_t) bridge->getChannelCount();
    const auto numFrames = data.frames_count;
    std::array<const float*, 2> inputs {};
    std::array<float*, 2> outputs {};
    // A block of zero frames may carry only events, so it needs no buffers; the processFrames
    // calls below then do nothing.
    if (numFrames > 0)
    {
        if (data.audio_inputs_count < 1 || data.audio_outputs_count < 1 || data.audio_inputs == nullptr ||
            data.audio_outputs == nullptr)
            return CLAP_PROCESS_ERROR;

        const auto& in = data.audio_inputs[0];
        const auto& out = data.audio_outputs[0];
        // Both buffers must have exactly the selected channel count. For example, a mono
        // configuration rejects a two-channel input.
        if (in.channel_count != numChannels || out.channel_count != numChannels || in.data32 == nullptr ||
            out.data32 == nullptr)
            return CLAP_PROCESS_ERROR;

        for (uint32_t channel = 0; channel < numChannels; ++channel)
        {
            inputs[channel] = in.data32[channel];
            outputs[channel] = out.data32[channel];
            if (inputs[channel] == nullptr || outputs[channel] == nullptr)
                return CLAP_PROCESS_ERROR;
        }
    }

    // Each change takes effect at its sample time: the block is processed in
    // pieces between them. An event that changes nothing does not cut it, so
    // the sound is the same as without it. Times are the host's word: one
    // before the previous change's counts as that change's, one past the
    // block as its end.
    const auto numEvents =
        data.in_events != nullptr && data.in_events->size != nullptr && data.in_events->get != nullptr
            ? data.in_events->size (data.in_events)
            : 0u;
    // position is the first frame not yet processed; each event advances it.
    uint32_t position = 0;
    for (uint32_t i = 0; i < numEvents; ++i)
    {
        const auto* header = data.in_events->get (data.in_events, i);
        const auto change = header != nullptr ? parameterChange (*header) : std::nullopt;
        if (!change)
            continue;

        // For example, with position 64 and 256 frames, an event at time 30 is clamped to 64, so
        // it applies at the same frame as the previous change; an event at 300 is clamped to 256.
        const auto time = juce::jlimit (position, numFrames, header->time);
        // Audio up to the event is rendered with the old value before the new value is set.
        processFrames (inputs.data(), outputs.data(), position, time);
        position = time;
        bridge->setValueFromHost (change->first, change->second);
    }
    // The rest of the block after the last change, or the whole block when nothing changed.
    processFrames (inputs.data(), outputs.data(), position, numFrames);

    // Zero tells the host that no output channel is constant.
    if (numFrames > 0)
        data.audio_outputs[0].constant_mask = 0;

    // Edits are sent after the audio, through the same output queue the host gave this block.
    deliverEdits (data.out_events);
    return CLAP_PROCESS_CONTINUE;
}

void ClapPlugin::processFrames (const float* const* inputs, float* const* outputs, uint32_t start, uint32_t end)
{
    // An empty stretch, such as two changes at the same frame, renders nothing.
    if (start >= end)
        return;

    // A stretch longer than the processor was prepared for is worked through
    // in pieces by the processor itself.
    const auto numChannels = (size_t) bridge->getChannelCount();
    std::array<const float*, 2> in {};
    std::array<float*, 2> out {};
    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        // Both pointers are moved to start, so the bridge sees the stretch as a block of its own.
        in[channel] = inputs[channel] + start;
        out[channel] = outputs[channel] + start;
    }
    bridge->process (in.data(), out.data(), (int) (end - start));
}

std::optional<std::pair<int, double>> ClapPlugin::parameterChange (const clap_event_header_t& header) const
{
    // Only full-size core param-value events qualify; other event types and truncated headers are
    // skipped.
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID || header.type != CLAP_EVENT_PARAM_VALUE ||
        header.size < sizeof (clap_event_param_value_t))
        return std::nullopt;

    // The cast is valid because the header is the event's first member and the size check above
    // guarantees the whole event is present.
    const auto& event = reinterpret_cast<const clap_event_param_value_t&> (header);
    const auto index = indexOf (event.param_id);
    // An unknown id, or a value the bridge says changes nothing, gives no change, so the block is
    // not cut for it.
    if (!index || !bridge->changesValue (*index, event.value))
        return std::nullopt;
    return std::make_pair (*index, event.value);
}

void ClapPlugin::deliverEdits (const clap_output_events_t* out)
{
    if (out == nullptr || out->try_push == nullptr)
        return;

    // Each callback returns try_push's answer, which tells deliver whether the host took the
    // event.
    edits.deliver (
        [out] (const ParameterEditQueue::Edit& edit)
        {
            if (edit.kind == ParameterEditQueue::Kind::value)
            {
                clap_event_param_value_t event {};
                // The fields in order are size, time 0 (the start of the block), the core space,
                // the type and no flags.
                event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                event.param_id = edit.index;
                // -1 for port, channel and key makes the value apply to the whole parameter rather
                // than to a note.
                event.port_index = event.channel = event.key = -1;
                event.value = edit.value;
                return out->try_push (out, &event.header);
            }

            clap_event_param_gesture_t event {};
            const uint16_t type = edit.kind == ParameterEditQueue::Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                                      : CLAP_EVENT_PARAM_GESTURE_END;
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
            event.param_id = edit.index;
            return out->try_push (out, &event.header);
        });

    // Edits were lost: the values in force, so the host at least ends up with them.
    if (edits.takeOverflow())
        for (int index = 0; index < bridge->getNumParameters(); ++index)
        {
            clap_event_param_value_t event {};
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = (clap_id) index;
            event.port_index = event.channel = event.key = -1;
            event.value = bridge->getValue (index);
            // Each push is best effort: a refused push is ignored, and the rest are still tried.
            out->try_push (out, &event.header);
        }
}

// id is never null here, because the get_extension callback checks it first.
const void* ClapPlugin::getExtension (const char* id) const
{
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &paramsExtension;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPortsExtension;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS_CONFIG) == 0)
        return &audioPortsConfigExtension;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &stateExtension;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return &guiExtension;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerExtension;
    return nullptr;
}

// Parameter ids are plain indices. For example, with five parameters, ids 0 to 4 map to themselves
// and 5 gives nullopt; before init every id gives nullopt.
std::optional<int> ClapPlugin::indexOf (clap_id id) const
{
    if (bridge == nullptr || id >= (clap_id) bridge->getNumParameters())
        return std::nullopt;
    return (int) id;
}

uint32_t ClapPlugin::getNumParameters() const
{
    return bridge != nullptr ? (uint32_t) bridge->getNumParameters() : 0u;
}

bool ClapPlugin::getParameterInfo (uint32_t index, clap_param_info_t& info) const
{
    const auto parameterIndex = indexOf (index);
    if (!parameterIndex)
        return false;

    const auto& parameter = bridge->getParameterInfo (*parameterIndex);
    info = {};
    info.id = index;
    // Every parameter is automatable; a parameter that takes only whole values is also marked
    // stepped.
    info.flags = (clap_param_info_flags) CLAP_PARAM_IS_AUTOMATABLE |
                 (parameter.isWhole() ? (clap_param_info_flags) CLAP_PARAM_IS_STEPPED : 0u);
    // No cookie is given, so the host passes none back in events.
    info.cookie = nullptr;
    // The name is cut to fit the fixed-size field.
    parameter.name.copyToUTF8 (info.name, sizeof (info.name));
    info.module[0] = '\0';
    info.min_value = parameter.minimum;
    info.max_value = parameter.maximum;
    info.default_value = parameter.defaultValue;
    return true;
}

bool ClapPlugin::getParameterValue (clap_id id, double& value) const
{
    const auto index = indexOf (id);
    if (!index)
        return false;
    value = bridge->getValue (*index);
    return true;
}

bool ClapPlugin::valueToText (clap_id id, double value, char* display, uint32_t size) const
{
    const auto index = indexOf (id);
    // A non-finite value or an empty buffer fails, and the value is narrowed to float for the
    // bridge.
    if (!index || display == nullptr || size == 0 || !std::isfinite (value))
        return false;

    bridge->getText (*index, (float) value).copyToUTF8 (display, size);
    return true;
}

bool ClapPlugin::textToValue (clap_id id, const char* display, double& value) const
{
    const auto index = indexOf (id);
    if (!index || display == nullptr)
        return false;

    const auto parsed = bridge->getValueForText (*index, juce::String::fromUTF8 (display));
    // Text the bridge cannot parse fails the call and leaves value unchanged.
    if (!parsed)
        return false;
    value = *parsed;
    return true;
}

// The host calls this when there is no audio: parameter values are applied at once with no block
// to cut, and then queued edits go out.
void ClapPlugin::flush (const clap_input_events_t* in, const clap_output_events_t* out)
{
    if (bridge == nullptr)
        return;

    if (in != nullptr && in->size != nullptr && in->get != nullptr)
    {
        const auto numEvents = in->size (in);
        for (uint32_t i = 0; i < numEvents; ++i)
            if (const auto* header = in->get (in, i))
                if (const auto change = parameterChange (*header))
                    bridge->setValueFromHost (change->first, change->second);
    }
    deliverEdits (out);
}

// There is a single port, index 0, in each direction, and its width follows the selected
// configuration.
bool ClapPlugin::getAudioPortInfo (uint32_t index, clap_audio_port_info_t& info, bool isInput) const
{
    if (index != 0 || bridge == nullptr)
        return false;

    const auto numChannels = (uint32_t) bridge->getChannelCount();
    info = {};
    info.id = 0;
    juce::String (isInput ? "Input" : "Output").copyToUTF8 (info.name, sizeof (info.name));
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = numChannels;
    info.port_type = portType (numChannels);
    // Names the other direction's port 0 as its in-place pair.
    info.in_place_pair = 0;
    return true;
}

bool ClapPlugin::getPortConfig (uint32_t index, clap_audio_ports_config_t& config)
{
    if (index >= numPortConfigs)
        return false;

    const auto numChannels = portConfigChannels[index];
    config = {};
    // A configuration's id is its index; for example, index 1 is the mono configuration with one
    // channel per port.
    config.id = index;
    juce::String (numChannels == 1 ? "Mono" : "Stereo").copyToUTF8 (config.name, sizeof (config.name));
    config.input_port_count = config.output_port_count = 1;
    config.has_main_input = config.has_main_output = true;
    config.main_input_channel_count = config.main_output_channel_count = numChannels;
    config.main_input_port_type = config.main_output_port_type = portType (numChannels);
    return true;
}

bool ClapPlugin::selectPortConfig (clap_id configId)
{
    // Refused while active, since the bridge was prepared for the current channel count.
    if (bridge == nullptr || active || configId >= numPortConfigs)
        return false;
    return bridge->setChannelCount ((int) portConfigChannels[configId]);
}

bool ClapPlugin::saveState (const clap_ostream_t& stream)
{
    if (bridge == nullptr)
        return false;

    const auto state = bridge->getState();
    const auto* bytes = static_cast<const char*> (state.getData());
    size_t written = 0;
    // Writes may be partial, so the loop continues from the bytes already written; a result of
    // zero or less fails the save.
    while (written < state.getSize())
    {
        const auto count = stream.write (&stream, bytes + written, state.getSize() - written);
        if (count <= 0)
            return false;
        written += (size_t) count;
    }
    return true;
}

bool ClapPlugin::loadState (const clap_istream_t& stream)
{
    if (bridge == nullptr)
        return false;

    juce::MemoryBlock state;
    std::array<char, 4096> chunk;
    for (;;)
    {
        // A read of zero means the end of the stream.
        const auto count = stream.read (&stream, chunk.data(), chunk.size());
        if (count == 0)
            break;
        // A read error, a count larger than was asked for, or a total past maximumStateSize fails
        // before the bridge is touched.
        if (count < 0 || (size_t) count > chunk.size() ||
            state.getSize() + (size_t) count > FormatBridge::maximumStateSize)
            return false;
        state.append (chunk.data(), (size_t) count);
    }

    // The bridge decides whether the collected bytes form a valid state.
    return bridge->setState (state.getData(), state.getSize());
}

void ClapPlugin::gestureBegan (int index)
{
    queueEdit (ParameterEditQueue::Kind::gestureBegin, index, 0.0);
}

void ClapPlugin::valueChanged (int index, float value)
{
    // Only value changes mark the project dirty; gesture begin and end events do not.
    queueEdit (ParameterEditQueue::Kind::value, index, value);
    markDirty();
}

void ClapPlugin::gestureEnded (int index)
{
    queueEdit (ParameterEditQueue::Kind::gestureEnd, index, 0.0);
}

void ClapPlugin::stateReplaced (Replacement replacement, const std::vector<Value>&)
{
    // The host rereads every value, and records no automation from them.
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);
    // Only a replacement the user made marks the project dirty, not one loaded by the host.
    if (replacement == Replacement::byUser)
        markDirty();
}

void ClapPlugin::settingChanged()
{
    markDirty();
}

void ClapPlugin::queueEdit (ParameterEditQueue::Kind kind, int index, double value)
{
    // The edit waits in the queue until the host calls process or flush; request_flush asks the
    // host to do that soon.
    edits.push ({ kind, (uint32_t) index, value });
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (&host);
}

void ClapPlugin::markDirty()
{
    if (hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (&host);
}

bool ClapPlugin::createGui (const char* api, bool isFloating)
{
    // Only one editor at a time, and only embedded X11.
    if (bridge == nullptr || editor != nullptr || api == nullptr || std::strcmp (api, CLAP_WINDOW_API_X11) != 0 ||
        isFloating)
        return false;

    // The editor lives on the host's main thread, whose timer delivers its messages.
    if (!timer)
        return false;

    // The editor starts hidden until the host calls show.
    editor = bridge->createEditor (nullptr);
    editor->setVisible (false);
    // Size changes made in the editor become requests to the host, which answers through
    // setGuiSize.
    editor->onResizeRequest = [this] (int width, int height)
    {
        if (hostGui != nullptr && hostGui->request_resize != nullptr)
            hostGui->request_resize (&host, (uint32_t) width, (uint32_t) height);
    };
    return true;
}

void ClapPlugin::destroyGui()
{
    // Resetting an empty pointer does nothing, so both the host and the destructor can call this.
    editor.reset();

    // A gesture the closed editor left open ends here.
    if (bridge != nullptr)
        bridge->endOpenGestures();
}

bool ClapPlugin::setGuiScale (double scale)
{
    // X11 is a physical-pixel API: every size the host and the editor exchange is at this scale.
    return editor != nullptr && editor->setScale (scale);
}

bool ClapPlugin::getGuiSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;
    width = (uint32_t) editor->getWidth();
    height = (uint32_t) editor->getHeight();
    return true;
}

bool ClapPlugin::getResizeHints (clap_gui_resize_hints_t& hints) const
{
    if (editor == nullptr)
        return false;

    // The smallest size is the aspect ratio the editor keeps.
    const auto smallest = editor->constrain (1, 1);
    hints.can_resize_horizontally = hints.can_resize_vertically = editor->canResize();
    hints.preserve_aspect_ratio = editor->canResize();
    hints.aspect_ratio_width = (uint32_t) smallest.getWidth();
    hints.aspect_ratio_height = (uint32_t) smallest.getHeight();
    return true;
}

bool ClapPlugin::adjustGuiSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    // Sizes are capped at 65536 so the conversion to int stays in range; for example, a request
    // for 100000 is passed on as 65536.
    const auto bounds = editor->constrain ((int) juce::jmin (width, 1u << 16), (int) juce::jmin (height, 1u << 16));
    width = (uint32_t) bounds.getWidth();
    height = (uint32_t) bounds.getHeight();
    return true;
}

bool ClapPlugin::setGuiSize (uint32_t width, uint32_t height)
{
    if (editor == nullptr)
        return false;

    const auto bounds = editor->setSize ((int) juce::jmin (width, 1u << 16), (int) juce::jmin (height, 1u << 16));
    // True only when the editor took exactly the requested size; a size it constrained reports
    // failure.
    return (uint32_t) bounds.getWidth() == width && (uint32_t) bounds.getHeight() == height;
}

bool ClapPlugin::setGuiParent (const clap_window_t* window)
{
    if (editor == nullptr || window == nullptr || window->api == nullptr ||
        std::strcmp (window->api, CLAP_WINDOW_API_X11) != 0 || window->x11 == 0)
        return false;

    // The X11 window id is passed to the editor as a pointer-sized handle.
    editor->setParent ((void*) window->x11);
    return true;
}

bool ClapPlugin::showGui (bool shouldBeVisible)
{
    if (editor == nullptr)
        return false;
    editor->setVisible (shouldBeVisible);
    return true;
}

void ClapPlugin::onTimer (clap_id timerId)
{
    // Ticks of any other timer id are ignored; bridge->idle runs the framework's pending messages
    // on the host's main thread.
    if (timer && timerId == *timer)
        bridge->idle();
}
