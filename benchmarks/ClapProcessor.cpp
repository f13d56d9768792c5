/*
 * Loads a CLAP plug-in file with dlopen, takes the first plug-in its factory offers and wraps it
 * as a juce::AudioProcessor, so the benchmarks can time it the way they time hosted LV2 and VST3
 * plug-ins. load fills a Plugin with the library handle, entry, instance and an active flag, and
 * the processor owns it. prepareToPlay undoes any earlier activation before activating and
 * starting processing again. releaseResources and the Plugin destructor stop and deactivate in the
 * reverse order. processBlock does nothing until activation has succeeded.
 */
#include "ClapProcessor.h"

#include <clap/entry.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>
#include <clap/process.h>

#include <array>
#include <dlfcn.h>

namespace
{
// An event list that reports zero events and returns null for any index, so the plug-in sees no
// notes or parameter changes.
const clap_input_events_t noInput { nullptr,
                                    [] (const clap_input_events_t*) -> uint32_t { return 0; },
                                    [] (const clap_input_events_t*, uint32_t) -> const clap_event_header_t*
                                    { return nullptr; } };
// Every event the plug-in tries to push is refused with false.
const clap_output_events_t noOutput { nullptr,
                                      [] (const clap_output_events_t*, const clap_event_header_t*) { return false; } };
} // namespace

struct ClapProcessor::Plugin
{
    // The host offers no extensions, since get_extension returns null. Its restart, process and
    // main-thread callback requests do nothing.
    clap_host_t host { CLAP_VERSION_INIT,
                       nullptr,
                       "Wendle benchmarks",
                       "Wendle",
                       "",
                       "1.0.0",
                       [] (const clap_host_t*, const char*) -> const void* { return nullptr; },
                       [] (const clap_host_t*) {},
                       [] (const clap_host_t*) {},
                       [] (const clap_host_t*) {} };
    void* library = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_t* instance = nullptr;
    bool active = false;

    // Teardown runs in reverse of setup: stop and deactivate only if activation succeeded, then
    // destroy the instance, then deinit the entry.
    ~Plugin()
    {
        if (instance != nullptr)
        {
            if (active)
            {
                instance->stop_processing (instance);
                instance->deactivate (instance);
            }
            instance->destroy (instance);
        }
        if (entry != nullptr)
            entry->deinit();
        // The library stays loaded: the framework inside keeps process-wide objects.
    }
};

std::unique_ptr<ClapProcessor> ClapProcessor::load (const juce::String& file)
{
    auto plugin = std::make_unique<Plugin>();
    plugin->library = dlopen (file.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (plugin->library == nullptr)
        return nullptr;
    plugin->entry = static_cast<const clap_plugin_entry_t*> (dlsym (plugin->library, "clap_entry"));
    // The entry is cleared when init fails, so the destructor calls deinit only on an entry whose
    // init returned true.
    if (plugin->entry == nullptr || !plugin->entry->init (file.toRawUTF8()))
    {
        plugin->entry = nullptr;
        return nullptr;
    }
    const auto* factory =
        static_cast<const clap_plugin_factory_t*> (plugin->entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    // Returning here leaves the entry set, so the destructor still deinits it.
    if (factory == nullptr || factory->get_plugin_count (factory) == 0)
        return nullptr;
    const auto* descriptor = factory->get_plugin_descriptor (factory, 0);
    plugin->instance = factory->create_plugin (factory, &plugin->host, descriptor->id);
    // An instance that was created but failed init is still destroyed by the Plugin destructor.
    if (plugin->instance == nullptr || !plugin->instance->init (plugin->instance))
        return nullptr;
    return std::unique_ptr<ClapProcessor> (new ClapProcessor (std::move (plugin)));
}

ClapProcessor::ClapProcessor (std::unique_ptr<Plugin> loaded) :
    juce::AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    plugin (std::move (loaded))
{
}

ClapProcessor::~ClapProcessor() = default;

void ClapProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Releasing first lets prepareToPlay be called again, with a new rate or block size, without
    // activating an instance that is already active.
    releaseResources();
    // Minimum frames 1 and maximum the prepared block size. start_processing runs only if activate
    // returned true, and active is true only when both calls succeed.
    plugin->active = plugin->instance->activate (plugin->instance, sampleRate, 1, (uint32_t) maximumBlockSize) &&
                     plugin->instance->start_processing (plugin->instance);
}

void ClapProcessor::releaseResources()
{
    if (!plugin->active)
        return;
    plugin->instance->stop_processing (plugin->instance);
    plugin->instance->deactivate (plugin->instance);
    plugin->active = false;
}

void ClapProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (!plugin->active)
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();
    // One port of two channel pointers, with no double data, no latency and no constant-channel
    // mask. The buffer needs at least two channels, because the port claims two.
    clap_audio_buffer_t audio { const_cast<float**> (channels), nullptr, 2, 0, 0 };
    clap_process_t data {};
    // In CLAP, -1 means no steady sample clock is available.
    data.steady_time = -1;
    data.frames_count = (uint32_t) buffer.getNumSamples();
    data.audio_inputs = &audio;
    // The same port serves as input and output, so the plug-in processes the buffer in place.
    data.audio_outputs = &audio;
    data.audio_inputs_count = data.audio_outputs_count = 1;
    data.in_events = &noInput;
    data.out_events = &noOutput;
    plugin->instance->process (plugin->instance, &data);
}
