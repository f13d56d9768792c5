#pragma once

#include "formats/EditSink.h"
#include "formats/EmbeddedEditor.h"
#include "formats/FormatBridge.h"
#include "formats/clap/AudioPortsConfig.h"
#include "formats/clap/ParameterEditQueue.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

/** One instance of the CLAP plug-in: the processor behind a FormatBridge, as
    the host's clap_plugin sees it.

    A parameter's CLAP id is its index in the processor's parameter order
    ("mix" is 0, "sheen" 10), which never changes, so automation and saved
    projects stay valid. Values are plain (percent, milliseconds, choice
    index, 0 or 1). The host's value events take effect at their sample time:
    the block is processed in pieces between them. Edits made in the editor
    reach the host as value events between gesture begin and end, through
    ParameterEditQueue, in process() or, when the host is not processing, in
    the flush() it is asked for. A preset, a preset file or a state the host
    loads replaces the state: the host is asked to reread the values, and the
    project is marked changed unless the state was the host's own.

    Threads as CLAP defines them: the host's main thread for everything but
    process, start_processing, stop_processing, reset and (while active)
    flush, which come on its audio thread. What a host passes is checked:
    calls out of order, unknown ids, values that are not finite, events out
    of time order and damaged state are refused or clamped.
*/
class ClapPlugin : private EditSink
{
public:
    static const clap_plugin_descriptor_t descriptor;

    explicit ClapPlugin (const clap_host_t& host);
    ~ClapPlugin() override;

    /** The interface handed to the host; its plugin_data is this object. */
    const clap_plugin_t* getClapPlugin() const
    {
        return &plugin;
    }

    static ClapPlugin* fromClapPlugin (const clap_plugin_t* clapPlugin);

    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void reset();
    clap_process_status process (const clap_process_t& processData);
    const void* getExtension (const char* id) const;

    // clap.params
    uint32_t getNumParameters() const;
    bool getParameterInfo (uint32_t index, clap_param_info_t& info) const;
    bool getParameterValue (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* display, uint32_t size) const;
    bool textToValue (clap_id id, const char* display, double& value) const;
    void flush (const clap_input_events_t* in, const clap_output_events_t* out);

    // clap.audio-ports and clap.audio-ports-config
    bool getAudioPortInfo (uint32_t index, clap_audio_port_info_t& info, bool isInput) const;
    bool selectPortConfig (clap_id configId);

    /** The port configurations a host can pick, by id: stereo (the default) and mono. */
    static constexpr uint32_t numPortConfigs = 2;
    static bool getPortConfig (uint32_t index, clap_audio_ports_config_t& config);

    // clap.state
    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    // clap.gui
    bool createGui (const char* api, bool isFloating);
    void destroyGui();
    bool setGuiScale (double scale);
    bool getGuiSize (uint32_t& width, uint32_t& height) const;
    bool getResizeHints (clap_gui_resize_hints_t& hints) const;
    bool adjustGuiSize (uint32_t& width, uint32_t& height) const;
    bool setGuiSize (uint32_t width, uint32_t height);
    bool setGuiParent (const clap_window_t* window);
    bool showGui (bool shouldBeVisible);

    // clap.timer-support
    void onTimer (clap_id timerId);

    /** How often the framework's messages and the host's values reach the
        parameters and the editor, from init() on.
    */
    static constexpr uint32_t timerPeriodMs = 15;

private:
    /** Processes frames [start, end) of the block in pieces the processor was prepared for. */
    void processFrames (const float* const* inputs, float* const* outputs, uint32_t start, uint32_t end);

    /** The parameter index and value one of the host's events sets, or
        nothing where it changes no parameter: not a parameter value, an
        unknown id, a value refused or the value already in force.
    */
    std::optional<std::pair<int, double>> parameterChange (const clap_event_header_t& header) const;

    /** Sends the editor's queued edits to the host. */
    void deliverEdits (const clap_output_events_t* out);

    // The changes the host did not make, on the main thread.
    void gestureBegan (int index) override;
    void valueChanged (int index, float value) override;
    void gestureEnded (int index) override;
    void stateReplaced (Replacement replacement, const std::vector<Value>& changed) override;
    void settingChanged() override;

    /** Queues an edit for the host and asks it for a flush to collect it. */
    void queueEdit (ParameterEditQueue::Kind kind, int index, double value);
    void markDirty();

    std::optional<int> indexOf (clap_id id) const;

    clap_plugin_t plugin;
    const clap_host_t& host;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;

    std::unique_ptr<FormatBridge> bridge;
    bool active = false;

    ParameterEditQueue edits;

    std::unique_ptr<EmbeddedEditor> editor;
    std::optional<clap_id> timer;
};
