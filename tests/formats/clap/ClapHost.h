#pragma once

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

/** The CLAP file under test, loaded once for the whole run, and its factory. */
const clap_plugin_entry_t& clapEntry();
const clap_plugin_factory_t& clapFactory();

/** A list of the host's events, in the order added. */
class EventList
{
public:
    void addValue (uint32_t time, clap_id parameterId, double value);
    void addGesture (uint32_t time, clap_id parameterId, bool begin);

    const clap_input_events_t* input() const
    {
        return &inputEvents;
    }

private:
    std::vector<std::vector<uint8_t>> events;
    clap_input_events_t inputEvents { this, size, get };

    static uint32_t size (const clap_input_events_t* list);
    static const clap_event_header_t* get (const clap_input_events_t* list, uint32_t index);
};

/** What a plug-in sends the host: parameter values and gestures. */
struct SentEvent
{
    uint16_t type = 0;
    clap_id parameterId = 0;
    double value = 0.0;

    bool operator== (const SentEvent& other) const
    {
        return type == other.type && parameterId == other.parameterId && value == other.value;
    }
};

/** The host's side of the output event list; it takes as many events as given room for. */
class SentEvents
{
public:
    explicit SentEvents (size_t room = 4096) : room (room)
    {
        events.reserve (room);
    }

    const clap_output_events_t* output() const
    {
        return &outputEvents;
    }

    std::vector<SentEvent> events;

private:
    size_t room;
    clap_output_events_t outputEvents { this, tryPush };

    static bool tryPush (const clap_output_events_t* list, const clap_event_header_t* event);
};

/** A host for one plug-in instance: it offers the params, state, gui and
    timer-support extensions and records what the plug-in asks of them.
*/
class ClapHost
{
public:
    /** Creates the instance (and initialises it, unless told not to). */
    explicit ClapHost (bool initialise = true);
    ~ClapHost();

    ClapHost (const ClapHost&) = delete;
    ClapHost& operator= (const ClapHost&) = delete;

    const clap_plugin_t& plugin() const
    {
        return *instance;
    }

    template <typename Extension> const Extension& extension (const char* id) const
    {
        return *static_cast<const Extension*> (instance->get_extension (instance, id));
    }

    const clap_plugin_params_t& params() const
    {
        return extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    }
    const clap_plugin_gui_t& gui() const
    {
        return extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    }

    double value (clap_id parameterId) const;
    std::string text (clap_id parameterId, double value) const;

    /** Sets values through params.flush(), as a host does outside processing. */
    void flushValues (const std::map<clap_id, double>& values);

    /** Processes one block of numChannels channels in place of the host's
        buffers, input and output apart. Returns the status.
    */
    clap_process_status process (std::vector<std::vector<float>>& inputs,
                                 std::vector<std::vector<float>>& outputs,
                                 const EventList& events,
                                 SentEvents* sent = nullptr);

    /** The state through clap.state; nothing when saving fails. */
    std::optional<std::vector<uint8_t>> saveState() const;

    /** Loads a state from a stream that hands out at most chunkSize bytes per read. */
    bool loadState (const std::vector<uint8_t>& state, size_t chunkSize = 1 << 16) const;

    /** Calls every timer the plug-in registered, as the host's main loop would. */
    void runTimers();

    int flushRequests = 0, valueRescans = 0, dirtyMarks = 0;
    std::map<clap_id, uint32_t> timers;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;

private:
    static const void* getExtension (const clap_host_t* host, const char* id);
    static ClapHost& from (const clap_host_t* host);

    clap_host_t host;
    const clap_plugin_t* instance = nullptr;
    clap_id nextTimer = 1;
};
