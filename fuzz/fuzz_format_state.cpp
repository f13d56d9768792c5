// The plug-in formats' own state entry points, called as a host calls them:
// LV2's restore() with the bytes as the saved property, and CLAP's load()
// with the bytes as a stream that the input reads in pieces of its choosing.
//
// Input: one byte choosing the format and how the bytes are handed over,
// then for LV2 the property's value; for CLAP a byte n, n bytes of read
// pattern, then the stream's bytes.

#include "StateChecks.h"
#include "formats/lv2/Lv2Plugin.h"

#include <clap/entry.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>
#include <lv2/atom/atom.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace StateChecks;

/** The host's URI map: a URI's number is its place in the list, from 1. */
struct UridMap
{
    std::vector<std::string> uris;
    LV2_URID_Map feature { this, map };

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = static_cast<UridMap*> (handle)->uris;
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    LV2_URID operator() (const char* uri)
    {
        return map (this, uri);
    }
};

/** The one property a host kept for the plug-in, as the host's retrieve() hands it back. */
struct StoredProperty
{
    bool present = true;
    LV2_URID key = 0, type = 0;
    std::string bytes;

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        const auto& property = *static_cast<const StoredProperty*> (handle);
        if (!property.present || key != property.key)
            return nullptr;
        *size = property.bytes.size();
        *type = property.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return property.bytes.data();
    }
};

/** A processor at the starting values that has been handed a blob directly.
    It saves once first, as the plug-in under test did: a save writes the
    values set since the last one into the tree, and a restore that leaves a
    value as it was keeps the text the blob gave it ("0.6" for a choice at
    1), so the two must have saved at the same points to match byte for byte.
*/
Snapshot restoredDirectly (const void* blob, size_t size)
{
    WendleAudioProcessor processor;
    setStartingValues (processor);
    takeSnapshot (processor);
    processor.setStateInformation (blob, (int) size);
    requireParametersInRange (processor);
    return takeSnapshot (processor);
}

void fuzzLv2 (std::uint8_t choice, const char* bytes, size_t size)
{
    static UridMap uridMap;
    const LV2_Feature mapFeature { LV2_URID__map, &uridMap.feature };
    const LV2_Feature* features[] = { &mapFeature, nullptr };

    const auto* descriptor = lv2_descriptor (0);
    const auto* stateInterface =
        static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    auto* instance = descriptor->instantiate (descriptor, 48000.0, "", features);
    require (instance != nullptr, "the LV2 plug-in instantiates");
    auto& processor = static_cast<Lv2Plugin*> (instance)->bridge.getProcessor();
    setStartingValues (processor);
    const auto before = takeSnapshot (processor);

    // An atom:String with and without its zero byte, other types, or no property at all.
    const LV2_URID types[] = {
        uridMap (LV2_ATOM__String), uridMap (LV2_ATOM__String), uridMap (LV2_ATOM__Chunk), uridMap (LV2_ATOM__Int), 0
    };
    const auto kind = choice % std::size (types);
    StoredProperty property;
    property.present = kind != 4;
    property.key = uridMap (Lv2Plugin::stateKey());
    property.type = types[kind];
    property.bytes.assign (bytes, size);
    if (kind == 0)
        property.bytes += '\0';

    const auto status = stateInterface->restore (instance, StoredProperty::retrieve, &property, 0, features);

    if (status != LV2_STATE_SUCCESS)
    {
        require (kind != 4 || status == LV2_STATE_ERR_NO_PROPERTY, "a missing property is reported as missing");
        require (kind < 2 || kind == 4 || status == LV2_STATE_ERR_BAD_TYPE, "a property of another type is refused");
        requireUnchanged (before, takeSnapshot (processor), "a refused LV2 state changes nothing");
    }
    else
    {
        require (kind < 2, "only an atom:String restores");

        // Only the framework's own text of a blob restores, so decoding it here is safe.
        const auto text = juce::String::fromUTF8 (bytes, (int) size);
        juce::MemoryBlock blob;
        require (blob.fromBase64Encoding (text) && blob.toBase64Encoding() == text,
                 "a text that restores is exactly the text saving writes for its blob");
        requireUnchanged (restoredDirectly (blob.getData(), blob.getSize()),
                          takeSnapshot (processor),
                          "a restored LV2 state holds what the processor makes of its blob");
        requireStateRestores (processor);
    }

    descriptor->cleanup (instance);
}

/** The host's stream of a state, read as the input's pattern says: each read
    takes the next pattern byte (round and round) and delivers a short piece,
    everything asked for, more than asked for (claimed, not written), or fails.
*/
struct Stream
{
    const std::uint8_t* pattern;
    size_t patternSize;
    const std::uint8_t* bytes;
    size_t size;

    size_t position = 0, readCount = 0;
    bool misbehaved = false, reachedEnd = false;
    clap_istream_t stream { this, read };

    static int64_t read (const clap_istream_t* stream, void* buffer, uint64_t asked)
    {
        auto& self = *static_cast<Stream*> (stream->ctx);
        const auto step = self.patternSize > 0 ? self.pattern[self.readCount++ % self.patternSize] : 0x80;
        const auto remaining = (uint64_t) (self.size - self.position);

        if (step == 0xff)
        {
            self.misbehaved = true;
            return -1;
        }

        auto count = std::min (asked, remaining);
        if (step < 0x80)
            count = std::min (count, (uint64_t) step + 1);
        std::memcpy (buffer, self.bytes + self.position, (size_t) count);
        self.position += (size_t) count;
        self.reachedEnd = self.reachedEnd || count == 0;

        if (step >= 0xc0 && count > 0)
        {
            self.misbehaved = true;
            return (int64_t) (asked + (step & 0x3f) + 1);
        }
        return (int64_t) count;
    }
};

struct ClapHost
{
    clap_host_t host { CLAP_VERSION_INIT,
                       this,
                       "fuzz",
                       "",
                       "",
                       "1",
                       [] (const clap_host_t*, const char*) -> const void* { return nullptr; },
                       [] (const clap_host_t*) {},
                       [] (const clap_host_t*) {},
                       [] (const clap_host_t*) {} };
};

/** The plug-in's parameter values and saved state, through its CLAP interface. */
Snapshot takeClapSnapshot (const clap_plugin_t& plugin)
{
    const auto* params = static_cast<const clap_plugin_params_t*> (plugin.get_extension (&plugin, CLAP_EXT_PARAMS));
    const auto* state = static_cast<const clap_plugin_state_t*> (plugin.get_extension (&plugin, CLAP_EXT_STATE));

    Snapshot snapshot;
    for (uint32_t id = 0; id < params->count (&plugin); ++id)
    {
        double value = 0.0;
        require (params->get_value (&plugin, id, &value), "every parameter has a value");
        snapshot.values.push_back ((float) value);
    }

    clap_ostream_t out { &snapshot.blob,
                         [] (const clap_ostream_t* stream, const void* buffer, uint64_t size)
                         {
                             static_cast<juce::MemoryBlock*> (stream->ctx)->append (buffer, (size_t) size);
                             return (int64_t) size;
                         } };
    require (state->save (&plugin, &out), "the CLAP plug-in saves its state");
    return snapshot;
}

void fuzzClap (const std::uint8_t* data, size_t size)
{
    static ClapHost host;
    const auto* factory = static_cast<const clap_plugin_factory_t*> (clap_entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
    const auto* plugin = factory->create_plugin (factory, &host.host, factory->get_plugin_descriptor (factory, 0)->id);
    require (plugin != nullptr && plugin->init (plugin), "the CLAP plug-in starts");
    const auto* state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));

    // The starting values, through the plug-in's own load.
    WendleAudioProcessor starting;
    setStartingValues (starting);
    const auto startingBlob = takeSnapshot (starting).blob;
    Stream startingStream {
        nullptr, 0, static_cast<const std::uint8_t*> (startingBlob.getData()), startingBlob.getSize()
    };
    require (state->load (plugin, &startingStream.stream), "a saved state loads");
    const auto before = takeClapSnapshot (*plugin);

    const size_t patternSize = size > 0 ? juce::jmin ((size_t) data[0], size - 1) : 0;
    Stream stream { data + 1, patternSize, data + 1 + patternSize, size - juce::jmin (size, 1 + patternSize) };
    if (state->load (plugin, &stream.stream))
    {
        require (stream.reachedEnd && !stream.misbehaved,
                 "a stream loads only when read to its end without a failed or over-long read");
        requireUnchanged (restoredDirectly (stream.bytes, stream.size),
                          takeClapSnapshot (*plugin),
                          "a loaded CLAP state holds what the processor makes of its bytes");
    }
    else
    {
        requireUnchanged (before, takeClapSnapshot (*plugin), "a refused CLAP state changes nothing");
    }

    plugin->destroy (plugin);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseFramework();
    require (clap_entry.init (""), "the CLAP entry starts");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    if ((data[0] & 1) == 0)
        fuzzLv2 ((std::uint8_t) (data[0] >> 1), reinterpret_cast<const char*> (data) + 1, size - 1);
    else
        fuzzClap (data + 1, size - 1);
    return 0;
}
