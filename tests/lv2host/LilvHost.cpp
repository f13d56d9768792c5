/*
 * Loads one plug-in from a single LV2 bundle, lists the writable parameters its description
 * declares, and runs instances of it. The host keeps the lilv world and a two-way URI/URID table
 * that its instances share through the map and unmap features. An Instance owns fixed audio and
 * atom buffers that it connects to the plug-in's ports once. Each run copies audio in, turns
 * queued parameter changes into patch:Set events, runs the plug-in, and collects the patch:Set
 * events it writes back. State is saved and restored as a map of property URI to string through
 * the plug-in's state interface.
 */
#include "LilvHost.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstring>

namespace
{
// These are the predicates for a parameter's or scale point's label and for a scale point's
// number.
constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";

/** Room for the patch:Set messages of every parameter, several times over. */
constexpr size_t atomBufferBytes = 64 * 1024;

/** Owns a node made by lilv_new_* or returned by lilv_world_get. */
struct Node
{
    // Takes ownership of the node. Copying is deleted so that each node is freed exactly once, by
    // the destructor.
    explicit Node (LilvNode* n) : node (n)
    {
    }
    ~Node()
    {
        lilv_node_free (node);
    }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    LilvNode* get() const
    {
        return node;
    }
    LilvNode* node;
};

// Reads the first object of subject/predicate and accepts both float and integer literals. Any
// other value, or none, gives the fallback; for example, a parameter without lv2:maximum gets 1.0.
float floatOf (LilvWorld* world, const LilvNode* subject, const char* predicateUri, float fallback)
{
    const Node predicate (lilv_new_uri (world, predicateUri));
    const Node value (lilv_world_get (world, subject, predicate.get(), nullptr));
    return value.get() != nullptr && (lilv_node_is_float (value.get()) || lilv_node_is_int (value.get()))
               ? lilv_node_as_float (value.get())
               : fallback;
}

// A missing value gives an empty string, so a parameter without a label still appears.
std::string stringOf (LilvWorld* world, const LilvNode* subject, const char* predicateUri)
{
    const Node predicate (lilv_new_uri (world, predicateUri));
    const Node value (lilv_world_get (world, subject, predicate.get(), nullptr));
    return value.get() != nullptr ? lilv_node_as_string (value.get()) : "";
}
} // namespace

LilvHost::LilvHost (const std::string& bundleDirectory, const std::string& pluginUri) : world (lilv_world_new())
{
    // Only this bundle, so that an installed copy of the plug-in cannot stand in for it.
    const Node bundle (lilv_new_file_uri (world, nullptr, (bundleDirectory + "/").c_str()));
    // lilv expects a bundle URI with a trailing slash, which is why "/" is appended.
    lilv_world_load_bundle (world, bundle.get());

    const Node uri (lilv_new_uri (world, pluginUri.c_str()));
    lv2Plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());
    // Loads the plug-in's own data files, so that the patch:writable and property queries in
    // parameters() can find their triples.
    if (lv2Plugin != nullptr)
        lilv_world_load_resource (world, uri.get());
}

LilvHost::~LilvHost()
{
    // Frees every node the world owns, including lv2Plugin. Instances hold a reference to this
    // host, so they must be destroyed first.
    lilv_world_free (world);
}

std::vector<DescribedParameter> LilvHost::parameters() const
{
    std::vector<DescribedParameter> result;
    if (lv2Plugin == nullptr)
        return result;

    const Node writable (lilv_new_uri (world, LV2_PATCH__writable));
    const Node scalePoint (lilv_new_uri (world, LV2_CORE__scalePoint));
    // The collection returned here is owned by this method and is freed after the loop.
    LilvNodes* properties = lilv_world_find_nodes (world, lilv_plugin_get_uri (lv2Plugin), writable.get(), nullptr);

    LILV_FOREACH (nodes, i, properties)
    {
        const LilvNode* property = lilv_nodes_get (properties, i);
        DescribedParameter parameter;
        parameter.uri = lilv_node_as_uri (property);
        parameter.label = stringOf (world, property, rdfsLabel);
        parameter.minimum = floatOf (world, property, LV2_CORE__minimum, 0.0f);
        parameter.maximum = floatOf (world, property, LV2_CORE__maximum, 1.0f);
        // This comes after the minimum because a missing default falls back to it. For example,
        // minimum 2 with no default gives a default of 2.
        parameter.defaultValue = floatOf (world, property, LV2_CORE__default, parameter.minimum);

        LilvNodes* points = lilv_world_find_nodes (world, property, scalePoint.get(), nullptr);
        LILV_FOREACH (nodes, j, points)
        {
            const LilvNode* point = lilv_nodes_get (points, j);
            parameter.scalePoints.push_back (
                { stringOf (world, point, rdfsLabel), floatOf (world, point, rdfValue, -1.0f) });
        }
        lilv_nodes_free (points);

        // Sorts scale points by ascending value. std::sort is not stable, so the order of equal
        // values is unspecified.
        std::sort (parameter.scalePoints.begin(),
                   parameter.scalePoints.end(),
                   [] (const DescribedScalePoint& a, const DescribedScalePoint& b) { return a.value < b.value; });
        result.push_back (std::move (parameter));
    }
    lilv_nodes_free (properties);
    return result;
}

std::unique_ptr<LilvHost::Instance> LilvHost::instantiate (double sampleRate, int maximumBlockSize)
{
    auto instance = std::make_unique<Instance> (*this, sampleRate, maximumBlockSize);
    // If the plug-in failed to instantiate, the half-built Instance is destroyed here and the
    // caller gets null.
    return instance->isValid() ? std::move (instance) : nullptr;
}

// URIDs start at 1 because slot 0 of urisByUrid is the placeholder "", and 0 is not a valid URID
// in LV2. The first new URI gets 1, the next gets 2, and mapping a known URI again returns its
// existing id.
LV2_URID LilvHost::map (const std::string& uri)
{
    const auto found = uridsByUri.find (uri);
    if (found != uridsByUri.end())
        return found->second;
    const auto urid = (LV2_URID) urisByUrid.size();
    urisByUrid.push_back (uri);
    uridsByUri.emplace (uri, urid);
    return urid;
}

std::string LilvHost::unmap (LV2_URID urid) const
{
    // Zero and unknown ids both give an empty string.
    return urid < urisByUrid.size() ? urisByUrid[urid] : "";
}

LV2_URID LilvHost::mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<LilvHost*> (handle)->map (uri);
}

const char* LilvHost::unmapUrid (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    const auto& uris = static_cast<LilvHost*> (handle)->urisByUrid;
    // Returns null rather than "" for 0 or an unknown id, so the plug-in can tell that no URI
    // exists.
    return urid > 0 && urid < uris.size() ? uris[urid].c_str() : nullptr;
}

// Audio buffers hold maximumBlock samples per channel. Each atom buffer is 64 KiB, stored as 8192
// uint64_t for alignment.
LilvHost::Instance::Instance (LilvHost& owner, double sampleRate, int maximumBlock) :
    host (owner), blockLengthOption (maximumBlock), audioIn (2, std::vector<float> ((size_t) maximumBlock)),
    audioOut (2, std::vector<float> ((size_t) maximumBlock)), atomIn (atomBufferBytes / sizeof (uint64_t)),
    atomOut (atomBufferBytes / sizeof (uint64_t))
{
    const auto intType = host.map (LV2_ATOM__Int);
    // Both block-length options point at the same int. The entry with key 0 and a null value ends
    // the list, as an LV2 options array must.
    options = {
        { LV2_OPTIONS_INSTANCE,
          0,
          host.map (LV2_BUF_SIZE__maxBlockLength),
          sizeof (int32_t),
          intType,
          &blockLengthOption },
        { LV2_OPTIONS_INSTANCE,
          0,
          host.map (LV2_BUF_SIZE__minBlockLength),
          sizeof (int32_t),
          intType,
          &blockLengthOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // These features point into the host and into options, so options must not grow after this
    // point. The features list ends with a null pointer.
    featureData = {
        { LV2_URID__map, &host.mapFeatureData },
        { LV2_URID__unmap, &host.unmapFeatureData },
        { LV2_OPTIONS__options, options.data() },
        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
    };
    for (auto& feature : featureData)
        features.push_back (&feature);
    features.push_back (nullptr);

    // The feature arrays are members because the plug-in may keep pointers to them for as long as
    // it lives.
    instance = lilv_plugin_instantiate (host.plugin(), sampleRate, features.data());
    if (instance == nullptr)
        return;

    // Ports are connected by symbol. A symbol the plug-in does not have is skipped and its buffer
    // stays unused.
    connectPort ("audio_in_1", audioIn[0].data());
    connectPort ("audio_in_2", audioIn[1].data());
    connectPort ("audio_out_1", audioOut[0].data());
    connectPort ("audio_out_2", audioOut[1].data());
    connectPort ("in", atomIn.data());
    connectPort ("out", atomOut.data());
    connectPort ("latency", &latency);
    connectPort ("freeWheeling", &freeWheeling);
    connectPort ("enabled", &enabled);
    // Activation comes after every port is connected, so the first run has valid buffers.
    lilv_instance_activate (instance);
}

LilvHost::Instance::~Instance()
{
    // A failed instantiation leaves nothing to deactivate or free.
    if (instance == nullptr)
        return;
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

void LilvHost::Instance::connectPort (const char* symbol, void* data)
{
    const Node name (lilv_new_string (host.world, symbol));
    if (const auto* port = lilv_plugin_get_port_by_symbol (host.plugin(), name.get()))
        lilv_instance_connect_port (instance, lilv_port_get_index (host.plugin(), port), data);
}

void LilvHost::Instance::setParameter (const std::string& uri, float value)
{
    // Changes stay queued until the next run. Several values for the same URI are all sent, in
    // order.
    pending.emplace_back (uri, value);
}

// Rebuilds the input atom buffer from scratch each block, so events from an earlier block are
// never sent again.
void LilvHost::Instance::writeInputSequence()
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &host.mapFeatureData);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomBufferBytes);

    LV2_Atom_Forge_Frame sequence;
    // Unit 0 means event times are in frames. Every Set goes at frame 0, the start of the block.
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& [uri, value] : pending)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, host.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, host.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, host.map (uri));
        lv2_atom_forge_key (&forge, host.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
    pending.clear();

    // The plug-in writes into the output port up to the size the host gives it.
    auto* output = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
    output->atom.size = (uint32_t) atomBufferBytes;
    // A Chunk type marks the buffer as empty space. If the plug-in writes nothing, the type stays
    // Chunk and readOutputSequence reports nothing.
    output->atom.type = host.map (LV2_ATOM__Chunk);
}

void LilvHost::Instance::readOutputSequence()
{
    // Cleared first, so reportedValues holds only the most recent block.
    reported.clear();
    const auto* output = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());
    if (output->atom.type != host.map (LV2_ATOM__Sequence))
        return;

    LV2_ATOM_SEQUENCE_FOREACH (output, event)
    {
        if (event->body.type != host.map (LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != host.map (LV2_PATCH__Set))
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // The key/value pairs end with 0. A key the object lacks leaves its pointer null.
        lv2_atom_object_get (object, host.map (LV2_PATCH__property), &property, host.map (LV2_PATCH__value), &value, 0);
        // Only a URID property with a float value is kept. Events of any other shape are dropped.
        if (property != nullptr && property->type == host.map (LV2_ATOM__URID) && value != nullptr &&
            value->type == host.map (LV2_ATOM__Float))
            reported.emplace_back (host.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body),
                                   reinterpret_cast<const LV2_Atom_Float*> (value)->body);
    }
}

// Each input channel must hold no more than the maximumBlockSize given to instantiate, because it
// is copied into buffers of that size.
void LilvHost::Instance::run (const std::vector<std::vector<float>>& input, std::vector<std::vector<float>>& output)
{
    const auto length = input[0].size();
    for (size_t channel = 0; channel < 2; ++channel)
        std::copy (input[channel].begin(), input[channel].end(), audioIn[channel].begin());

    // The order matters: queued events go in before the plug-in runs, and its replies are read
    // after it returns.
    writeInputSequence();
    lilv_instance_run (instance, (uint32_t) length);
    readOutputSequence();

    // Output is resized on every call to exactly the input length, taken from the first channel.
    output.assign (2, {});
    for (size_t channel = 0; channel < 2; ++channel)
        output[channel].assign (audioOut[channel].begin(), audioOut[channel].begin() + (long) length);
}

namespace
{
// This is the handle given to the state callbacks. It pairs the host, which turns keys into URIs,
// with the map being filled or read.
struct StateAccess
{
    LilvHost& host;
    std::map<std::string, std::string>& values;
};

// The type and flags arguments are ignored, so every value is stored as text. It is cut at the
// first zero byte, or at size if there is none.
LV2_State_Status storeValue (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
{
    auto& access = *static_cast<StateAccess*> (handle);
    // The wrapper stores strings with their terminating zero.
    access.values[access.host.unmap (key)] =
        std::string (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
    return LV2_STATE_SUCCESS;
}

// The reported size includes the terminating zero, matching what storeValue drops. The pointer
// stays valid while the values map lives, which covers the restore call.
const void* retrieveValue (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto& access = *static_cast<StateAccess*> (handle);
    const auto found = access.values.find (access.host.unmap (key));
    if (found == access.values.end())
        return nullptr;
    *size = found->second.size() + 1;
    *type = access.host.map (LV2_ATOM__String);
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return found->second.c_str();
}
} // namespace

std::map<std::string, std::string> LilvHost::Instance::saveState()
{
    std::map<std::string, std::string> values;
    const auto* state =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    // A plug-in without a state interface gives an empty map.
    if (state == nullptr)
        return values;
    StateAccess access { host, values };
    state->save (lilv_instance_get_handle (instance),
                 storeValue,
                 &access,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                 features.data());
    return values;
}

bool LilvHost::Instance::restoreState (const std::map<std::string, std::string>& state)
{
    const auto* interface =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (interface == nullptr)
        return false;
    // The callbacks need a non-const map, so the restore works on a copy.
    auto values = state;
    StateAccess access { host, values };
    // Flags 0 are passed. The result is true only when the plug-in reports success.
    return interface->restore (lilv_instance_get_handle (instance), retrieveValue, &access, 0, features.data()) ==
           LV2_STATE_SUCCESS;
}
