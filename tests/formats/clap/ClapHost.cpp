/*
 * Loads the plug-in binary under test once per process and plays the host's side of CLAP against
 * it, so tests can drive one instance directly. Library resolves the entry point and the plug-in
 * factory. ClapHost creates an instance through that factory and gives it a clap_host_t whose
 * host_data points back at the ClapHost. It answers extension queries with static tables whose
 * callbacks use that pointer to reach counters and maps the tests read. EventList and SentEvents
 * wrap byte buffers and vectors behind the event lists that process and flush calls take, and two
 * stream callbacks carry state bytes between a vector and clap.state.
 */
#include "clap/ClapHost.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

namespace
{
/** Where the plug-in under test lives; the package test points this at an unpacked package. */
std::string clapFile()
{
    // When the environment variable is set it wins over the path compiled in through
    // WENDLE_CLAP_FILE.
    if (const char* overridden = std::getenv ("WENDLE_TEST_CLAP_FILE"))
        return overridden;
    return WENDLE_CLAP_FILE;
}

struct Library
{
    Library()
    {
        const auto path = clapFile();
        // RTLD_NOW resolves every symbol at load, so a missing one fails here with dlerror's
        // message rather than at a later call; RTLD_LOCAL keeps the plug-in's symbols out of the
        // global namespace.
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw std::runtime_error (std::string ("cannot load ") + path + ": " + dlerror());
        entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
        // entry->init gets the file's path once, before any factory is asked for; a false return
        // is treated like a missing entry symbol.
        if (entry == nullptr || !entry->init (path.c_str()))
            throw std::runtime_error ("no usable clap_entry in " + path);
        factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        if (factory == nullptr)
            throw std::runtime_error ("no plug-in factory in " + path);
    }

    // Left loaded for the run: the framework inside keeps process-wide objects.
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
};

const Library& library()
{
    // A function-local static is built on first use with the language's thread-safe
    // initialisation, so the first caller pays for the load and any failure throws from that call;
    // a constructor that throws leaves it unbuilt, so the next call tries again.
    static const Library loaded;
    return loaded;
}

// Serves state bytes to a clap_istream_t in reads of at most chunkSize bytes, so a plug-in that
// reads in a loop meets short reads; bytes is a reference, so the vector must outlive the reader.
struct ByteReader
{
    const std::vector<uint8_t>& bytes;
    size_t chunkSize;
    size_t position = 0;

    static int64_t read (const clap_istream_t* stream, void* buffer, uint64_t size)
    {
        auto& reader = *static_cast<ByteReader*> (stream->ctx);
        // Example: with 20 bytes, chunkSize 7 and requests of 100, reads return 7, 7, 6 and then 0
        // once position reaches the end, which the stream reports as end of data.
        const auto count = std::min ({ (size_t) size, reader.chunkSize, reader.bytes.size() - reader.position });
        std::memcpy (buffer, reader.bytes.data() + reader.position, count);
        reader.position += count;
        return (int64_t) count;
    }
};

// The output stream's write appends the whole buffer and reports every byte written, so a plug-in
// never sees a partial write from this host.
int64_t appendBytes (const clap_ostream_t* stream, const void* buffer, uint64_t size)
{
    auto& bytes = *static_cast<std::vector<uint8_t>*> (stream->ctx);
    const auto* first = static_cast<const uint8_t*> (buffer);
    bytes.insert (bytes.end(), first, first + size);
    return (int64_t) size;
}
} // namespace

const clap_plugin_entry_t& clapEntry()
{
    return *library().entry;
}

const clap_plugin_factory_t& clapFactory()
{
    return *library().factory;
}

void EventList::addValue (uint32_t time, clap_id parameterId, double value)
{
    clap_event_param_value_t event {};
    event.header = { sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = parameterId;
    // In CLAP, -1 for port, channel and key means the change applies to all of them rather than to
    // one.
    event.port_index = event.channel = event.key = -1;
    event.value = value;
    const auto* first = reinterpret_cast<const uint8_t*> (&event);
    // Each event is copied into its own byte vector so that events of different types and sizes
    // can share one list; get() hands back the start of that copy as the header.
    events.emplace_back (first, first + sizeof (event));
}

void EventList::addGesture (uint32_t time, clap_id parameterId, bool begin)
{
    clap_event_param_gesture_t event {};
    // begin picks the gesture-begin type, otherwise gesture-end; the cast fits the enum into the
    // header's 16-bit type field.
    event.header = { sizeof (event),
                     time,
                     CLAP_CORE_EVENT_SPACE_ID,
                     (uint16_t) (begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END),
                     0 };
    event.param_id = parameterId;
    const auto* first = reinterpret_cast<const uint8_t*> (&event);
    events.emplace_back (first, first + sizeof (event));
}

uint32_t EventList::size (const clap_input_events_t* list)
{
    // ctx is the EventList that owns this clap_input_events_t, so the static callbacks find their
    // events through it and the list must outlive any call that reads it.
    return (uint32_t) static_cast<const EventList*> (list->ctx)->events.size();
}

const clap_event_header_t* EventList::get (const clap_input_events_t* list, uint32_t index)
{
    const auto& events = static_cast<const EventList*> (list->ctx)->events;
    // An index past the end gives null instead of reading outside the vector.
    return index < events.size() ? reinterpret_cast<const clap_event_header_t*> (events[index].data()) : nullptr;
}

bool SentEvents::tryPush (const clap_output_events_t* list, const clap_event_header_t* event)
{
    auto& self = *static_cast<SentEvents*> (list->ctx);
    // Events are refused once room of them are held, or when they lie outside the core space;
    // false tells the plug-in the host could not take the event. Example: SentEvents (2) takes two
    // events and refuses the third.
    if (self.events.size() >= self.room || event->space_id != CLAP_CORE_EVENT_SPACE_ID)
        return false;

    SentEvent sent;
    sent.type = event->type;
    // The size check guards the cast: a header that claims a type but is shorter than that struct
    // is refused like an unknown type, so events only ever holds values and gestures.
    if (event->type == CLAP_EVENT_PARAM_VALUE && event->size >= sizeof (clap_event_param_value_t))
    {
        const auto& value = *reinterpret_cast<const clap_event_param_value_t*> (event);
        sent.parameterId = value.param_id;
        sent.value = value.value;
    }
    else if ((event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END) &&
             event->size >= sizeof (clap_event_param_gesture_t))
    {
        sent.parameterId = reinterpret_cast<const clap_event_param_gesture_t*> (event)->param_id;
    }
    else
    {
        return false;
    }
    self.events.push_back (sent);
    return true;
}

ClapHost::ClapHost (bool initialise)
{
    // Zeroing first leaves every clap_host_t field not set below null.
    host = {};
    host.clap_version = CLAP_VERSION;
    // host_data is how every static callback below finds this object, through from().
    host.host_data = this;
    host.name = "Wendle test host";
    host.vendor = "Wendle Audio";
    host.url = "https://wendle.audio";
    host.version = "1.0.0";
    host.get_extension = getExtension;
    // Restart, process and callback requests are accepted and ignored; the tests drive activation
    // and processing themselves.
    host.request_restart = [] (const clap_host_t*) {};
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t*) {};

    // The instance receives the address of the host member, so this object must stay where it is
    // while the instance lives; copying is deleted in the header.
    instance = clapFactory().create_plugin (&clapFactory(), &host, "audio.wendle.Wendle");
    if (instance == nullptr)
        throw std::runtime_error ("the factory creates no audio.wendle.Wendle");
    // With initialise false the instance is created but left uninitialised, for a test that calls
    // init itself.
    if (initialise && !instance->init (instance))
        throw std::runtime_error ("the plug-in does not initialise");
}

ClapHost::~ClapHost()
{
    instance->destroy (instance);
}

ClapHost& ClapHost::from (const clap_host_t* host)
{
    return *static_cast<ClapHost*> (host->host_data);
}

const void* ClapHost::getExtension (const clap_host_t*, const char* id)
{
    // These tables are function-local statics shared by every ClapHost; each callback reaches its
    // own host's counters through the clap_host_t it is given. Fields follow clap_host_params_t:
    // rescan, clear, request_flush.
    static const clap_host_params_t params {
        [] (const clap_host_t* host, clap_param_rescan_flags flags)
        {
            // Only rescans that include values are counted; one that covers only texts or info
            // leaves valueRescans unchanged.
            if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
                ++from (host).valueRescans;
        },
        [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
        [] (const clap_host_t* host) { ++from (host).flushRequests; },
    };
    // mark_dirty is counted on each call, so a test can see when the plug-in reports a changed
    // state.
    static const clap_host_state_t state { [] (const clap_host_t* host) { ++from (host).dirtyMarks; } };
    // In clap_host_gui_t's order: resize hints are ignored, a resize request is granted and
    // recorded, show and hide are refused, and closed is ignored.
    static const clap_host_gui_t gui {
        [] (const clap_host_t*) {},
        [] (const clap_host_t* host, uint32_t width, uint32_t height)
        {
            from (host).resizeRequests.emplace_back (width, height);
            return true;
        },
        [] (const clap_host_t*) { return false; },
        [] (const clap_host_t*) { return false; },
        [] (const clap_host_t*, bool) {},
    };
    static const clap_host_timer_support_t timerSupport {
        [] (const clap_host_t* host, uint32_t period, clap_id* id)
        {
            // Ids come from nextTimer, which starts at 1 and only grows, so no id is handed out
            // twice by one host; the period is kept for runTimers.
            auto& self = from (host);
            *id = self.nextTimer++;
            self.timers[*id] = period;
            return true;
        },
        [] (const clap_host_t* host, clap_id id) { return from (host).timers.erase (id) == 1; },
    };

    // Any id other than these four yields null, which CLAP takes to mean the extension is absent.
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &params;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &state;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return &gui;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerSupport;
    return nullptr;
}

double ClapHost::value (clap_id parameterId) const
{
    double result = -1.0e9;
    // A false return throws, so a test never mistakes the starting value for a parameter's value.
    if (!params().get_value (instance, parameterId, &result))
        throw std::runtime_error ("no value for parameter " + std::to_string (parameterId));
    return result;
}

std::string ClapHost::text (clap_id parameterId, double value) const
{
    // The buffer is zeroed so the text is terminated even if the plug-in writes nothing; a refusal
    // gives "(none)", which the thread test checks against.
    char display[CLAP_NAME_SIZE] = {};
    if (!params().value_to_text (instance, parameterId, value, display, sizeof (display)))
        return "(none)";
    return display;
}

void ClapHost::flushValues (const std::map<clap_id, double>& values)
{
    // values is a map, so events go in ascending id order, all at frame 0; whatever the plug-in
    // sends back during the flush lands in sent and is dropped.
    EventList events;
    for (const auto& [id, value] : values)
        events.addValue (0, id, value);
    SentEvents sent;
    params().flush (instance, events.input(), sent.output());
}

clap_process_status ClapHost::process (std::vector<std::vector<float>>& inputs,
                                       std::vector<std::vector<float>>& outputs,
                                       const EventList& events,
                                       SentEvents* sent)
{
    std::vector<float*> inputPointers, outputPointers;
    for (auto& channel : inputs)
        inputPointers.push_back (channel.data());
    for (auto& channel : outputs)
        outputPointers.push_back (channel.data());

    // Each buffer is one port with one channel per vector; the 64-bit pointer is null so only
    // 32-bit data is offered, and latency and constant mask are zero.
    clap_audio_buffer_t input { inputPointers.data(), nullptr, (uint32_t) inputs.size(), 0, 0 };
    clap_audio_buffer_t output { outputPointers.data(), nullptr, (uint32_t) outputs.size(), 0, 0 };
    SentEvents discarded;
    clap_process_t data {};
    // -1 tells the plug-in that no steady time is known.
    data.steady_time = -1;
    // The frame count comes from the first output channel and every other channel is taken to be
    // that long; with no outputs the block has zero frames.
    data.frames_count = outputs.empty() ? 0u : (uint32_t) outputs[0].size();
    data.audio_inputs = &input;
    data.audio_outputs = &output;
    // There is always one input and one output port, even when a vector list is empty, so a port
    // with zero channels still reaches the plug-in.
    data.audio_inputs_count = data.audio_outputs_count = 1;
    data.in_events = events.input();
    // Without a caller's list, events go to a local list that is dropped, so the plug-in always
    // has somewhere to send.
    data.out_events = (sent != nullptr ? sent : &discarded)->output();
    return instance->process (instance, &data);
}

std::optional<std::vector<uint8_t>> ClapHost::saveState() const
{
    std::vector<uint8_t> bytes;
    const clap_ostream_t stream { &bytes, appendBytes };
    const auto& state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    // A false save gives nothing, even though bytes may already hold what the plug-in wrote before
    // failing.
    if (!state.save (instance, &stream))
        return std::nullopt;
    return bytes;
}

bool ClapHost::loadState (const std::vector<uint8_t>& bytes, size_t chunkSize) const
{
    // The default chunkSize from the header is 1 << 16, 65536 bytes per read.
    ByteReader reader { bytes, chunkSize };
    const clap_istream_t stream { &reader, ByteReader::read };
    const auto& state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    return state.load (instance, &stream);
}

void ClapHost::runTimers()
{
    const auto& timerSupport = extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
    // The map is copied first because a timer callback may register or unregister through the
    // host, which would change timers while they are being walked.
    const auto registered = timers;
    for (const auto& timer : registered)
        timerSupport.on_timer (instance, timer.first);
}
