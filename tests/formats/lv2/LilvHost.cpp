/*
 * Wraps the lilv library to load one LV2 plug-in from a given bundle, describe its ports, presets
 * and X11 UI, and run it. LilvHost owns the lilv world and a URID table that grows on demand; the
 * table is exposed to plug-ins through the map and unmap features. Instance is created through
 * instantiate, connects every input control port to a float array and every audio port to one of
 * two channel buffers, then activates the plug-in. Control values, run calls, plug-in state save
 * and restore, Turtle state strings and presets all go through that connected instance and share
 * the host's URID table.
 */
#include "LilvHost.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

#include <algorithm>
#include <cstring>

namespace
{
// Predicate used to read each preset's display name.
constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";

/** Owns a node made by lilv_new_* or returned by lilv_world_get. */
struct Node
{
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

// Reads a numeric node as float, accepting integer literals too; a null or non-numeric node yields
// the fallback.
float asFloat (const LilvNode* node, float fallback)
{
    return node != nullptr && (lilv_node_is_float (node) || lilv_node_is_int (node)) ? lilv_node_as_float (node)
                                                                                     : fallback;
}

// Keeps the text after the last '#' or '/', so "a:b#toggled" gives "toggled" and "a/b" gives "b";
// a URI with neither is returned whole.
std::string localName (const std::string& uri)
{
    const auto hash = uri.find_last_of ("#/");
    return hash == std::string::npos ? uri : uri.substr (hash + 1);
}
} // namespace

LilvHost::LilvHost (const std::string& bundleDirectory, const std::string& pluginUri) : world (lilv_world_new())
{
    // Only this bundle, so that an installed copy of the plug-in cannot stand in for it.
    const Node bundle (lilv_new_file_uri (world, nullptr, (bundleDirectory + "/").c_str()));
    // The trailing slash added above makes the bundle a directory URI before lilv loads its
    // manifest.
    lilv_world_load_bundle (world, bundle.get());

    const Node uri (lilv_new_uri (world, pluginUri.c_str()));
    // lv2Plugin stays null when the bundle does not declare this URI, and every query below then
    // returns an empty result.
    lv2Plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());
    if (lv2Plugin != nullptr)
        lilv_world_load_resource (world, uri.get());
}

// Instances keep a reference to this host and use its world and URID tables, so they must be
// destroyed before it.
LilvHost::~LilvHost()
{
    lilv_world_free (world);
}

std::vector<DescribedPort> LilvHost::ports() const
{
    std::vector<DescribedPort> result;
    if (lv2Plugin == nullptr)
        return result;

    // Class and predicate nodes are built once and reused for every port in the loop.
    const Node inputPort (lilv_new_uri (world, LV2_CORE__InputPort));
    const Node controlPort (lilv_new_uri (world, LV2_CORE__ControlPort));
    const Node audioPort (lilv_new_uri (world, LV2_CORE__AudioPort));
    const Node unitPredicate (lilv_new_uri (world, LV2_UNITS__unit));
    const Node portProperty (lilv_new_uri (world, LV2_CORE__portProperty));

    const auto count = lilv_plugin_get_num_ports (lv2Plugin);
    for (uint32_t index = 0; index < count; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (lv2Plugin, index);
        DescribedPort described;
        described.index = index;
        // The symbol node belongs to the plug-in and is not freed, unlike the name node just
        // below, which the caller owns.
        described.symbol = lilv_node_as_string (lilv_port_get_symbol (lv2Plugin, port));
        const Node name (lilv_port_get_name (lv2Plugin, port));
        described.name = name.get() != nullptr ? lilv_node_as_string (name.get()) : "";
        described.isInput = lilv_port_is_a (lv2Plugin, port, inputPort.get());
        described.isControl = lilv_port_is_a (lv2Plugin, port, controlPort.get());
        described.isAudio = lilv_port_is_a (lv2Plugin, port, audioPort.get());

        LilvNode *defaultNode = nullptr, *minimumNode = nullptr, *maximumNode = nullptr;
        // lilv hands back new nodes (or null for missing values) that the caller must free, which
        // is done right after reading them.
        lilv_port_get_range (lv2Plugin, port, &defaultNode, &minimumNode, &maximumNode);
        described.defaultValue = asFloat (defaultNode, 0.0f);
        described.minimum = asFloat (minimumNode, 0.0f);
        described.maximum = asFloat (maximumNode, 0.0f);
        lilv_node_free (defaultNode);
        lilv_node_free (minimumNode);
        lilv_node_free (maximumNode);

        // Only the first unit is kept when several are declared, stored as its full URI.
        if (LilvNodes* units = lilv_port_get_value (lv2Plugin, port, unitPredicate.get()))
        {
            if (lilv_nodes_size (units) > 0)
                described.unit = lilv_node_as_uri (lilv_nodes_get_first (units));
            lilv_nodes_free (units);
        }

        // Properties are stored by local name, so a test can look up "toggled" without the
        // namespace.
        if (LilvNodes* properties = lilv_port_get_value (lv2Plugin, port, portProperty.get()))
        {
            LILV_FOREACH (nodes, i, properties)
            described.properties.insert (localName (lilv_node_as_uri (lilv_nodes_get (properties, i))));
            lilv_nodes_free (properties);
        }

        if (LilvScalePoints* points = lilv_port_get_scale_points (lv2Plugin, port))
        {
            LILV_FOREACH (scale_points, i, points)
            {
                const auto* point = lilv_scale_points_get (points, i);
                described.scalePoints.push_back ({ lilv_node_as_string (lilv_scale_point_get_label (point)),
                                                   asFloat (lilv_scale_point_get_value (point), -1.0f) });
            }
            lilv_scale_points_free (points);
        }
        // Scale points are ordered by ascending value, independent of the order lilv returned them
        // in.
        std::sort (described.scalePoints.begin(),
                   described.scalePoints.end(),
                   [] (const DescribedScalePoint& a, const DescribedScalePoint& b) { return a.value < b.value; });
        result.push_back (std::move (described));
    }
    return result;
}

std::vector<DescribedPreset> LilvHost::presets() const
{
    std::vector<DescribedPreset> result;
    if (lv2Plugin == nullptr)
        return result;

    const Node presetClass (lilv_new_uri (world, LV2_PRESETS__Preset));
    const Node label (lilv_new_uri (world, rdfsLabel));
    LilvNodes* related = lilv_plugin_get_related (lv2Plugin, presetClass.get());
    LILV_FOREACH (nodes, i, related)
    {
        const auto* preset = lilv_nodes_get (related, i);
        // A preset's label usually lives in its own file, so the resource is loaded before reading
        // the label.
        lilv_world_load_resource (world, preset);
        const Node name (lilv_world_get (world, preset, label.get(), nullptr));
        // A preset with no label gets an empty name.
        result.push_back ({ lilv_node_as_uri (preset), name.get() != nullptr ? lilv_node_as_string (name.get()) : "" });
    }
    lilv_nodes_free (related);
    return result;
}

// Returns the file path of the first X11 UI whose binary URI parses as a local file, or an empty
// string if there is none.
std::string LilvHost::uiBinaryPath() const
{
    std::string path;
    if (lv2Plugin == nullptr)
        return path;
    const Node x11Ui (lilv_new_uri (world, LV2_UI__X11UI));
    LilvUIs* uis = lilv_plugin_get_uis (lv2Plugin);
    LILV_FOREACH (uis, i, uis)
    {
        const LilvUI* ui = lilv_uis_get (uis, i);
        if (!lilv_ui_is_a (ui, x11Ui.get()))
            continue;
        if (char* file = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr))
        {
            path = file;
            lilv_free (file);
            break;
        }
    }
    lilv_uis_free (uis);
    return path;
}

std::unique_ptr<LilvHost::Instance>
LilvHost::instantiate (double sampleRate, int maximumBlockSize, const std::vector<LV2_Feature>& extraFeatures)
{
    auto instance = std::make_unique<Instance> (*this, sampleRate, maximumBlockSize, extraFeatures);
    // The instance is dropped when it reports itself invalid, so callers only ever receive a
    // working instance or null.
    return instance->isValid() ? std::move (instance) : nullptr;
}

// IDs are positions in urisByUrid, so mapping a known URI again returns the same ID, and with
// three URIs stored the next new one gets 3.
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
    return urid < urisByUrid.size() ? urisByUrid[urid] : "";
}

// C callback for the URID map feature; the handle is the LilvHost that owns the table.
LV2_URID LilvHost::mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<LilvHost*> (handle)->map (uri);
}

// Unlike unmap, returns null for ID 0 or for IDs never issued.
const char* LilvHost::unmapUrid (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    const auto& uris = static_cast<LilvHost*> (handle)->urisByUrid;
    return urid > 0 && urid < uris.size() ? uris[urid].c_str() : nullptr;
}

LilvHost::Instance::Instance (LilvHost& owner,
                              double sampleRate,
                              int maximumBlock,
                              const std::vector<LV2_Feature>& extraFeatures) :
    host (owner),
    blockLengthOption (maximumBlock), audioIn (2, std::vector<float> ((size_t) maximumBlock)),
    audioOut (2, std::vector<float> ((size_t) maximumBlock))
{
    const auto intType = host.map (LV2_ATOM__Int);
    // The zero-filled last entry ends the options array, and the maximum block length is published
    // as a 32-bit atom integer pointing at blockLengthOption.
    options = {
        { LV2_OPTIONS_INSTANCE,
          0,
          host.map (LV2_BUF_SIZE__maxBlockLength),
          sizeof (int32_t),
          intType,
          &blockLengthOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    featureData = {
        { LV2_URID__map, host.mapFeature() },
        { LV2_URID__unmap, host.unmapFeature() },
        { LV2_OPTIONS__options, options.data() },
        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
    };
    // All feature entries are added before any pointer is taken, so later pointers into
    // featureData are not invalidated by reallocation.
    featureData.insert (featureData.end(), extraFeatures.begin(), extraFeatures.end());
    for (auto& feature : featureData)
        features.push_back (&feature);
    // The plug-in expects the feature list to end with a null pointer.
    features.push_back (nullptr);

    instance = lilv_plugin_instantiate (host.plugin(), sampleRate, features.data());
    if (instance == nullptr)
        return;

    // Every control port starts at its default, as hosts set them.
    const auto described = host.ports();
    // controls is sized by port count and indexed by port index; it must not be resized
    // afterwards, because the plug-in holds pointers into it.
    controls.resize (described.size());
    for (const auto& port : described)
    {
        if (port.isControl && port.isInput)
        {
            controls[port.index] = port.defaultValue;
            controlIndices[port.symbol] = port.index;
            lilv_instance_connect_port (instance, port.index, &controls[port.index]);
        }
    }
    for (const auto& port : described)
        if (port.isAudio)
        {
            auto& buffers = port.isInput ? audioIn : audioOut;
            // Symbols ending in '2' go to the second buffer and all others to the first, so "in_2"
            // uses channel 1 while "in_1" and "left" use channel 0.
            const auto channel = port.symbol.back() == '2' ? 1 : 0;
            lilv_instance_connect_port (instance, port.index, buffers[(size_t) channel].data());
        }
    lilv_instance_activate (instance);
}

LilvHost::Instance::~Instance()
{
    if (instance == nullptr)
        return;
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

// Writes straight into the connected array, so the plug-in sees the value on its next run; unknown
// or non-input symbols return false.
bool LilvHost::Instance::setControl (const std::string& symbol, float value)
{
    const auto found = controlIndices.find (symbol);
    if (found == controlIndices.end())
        return false;
    controls[found->second] = value;
    return true;
}

// Unknown symbols read as 0.
float LilvHost::Instance::getControl (const std::string& symbol) const
{
    const auto found = controlIndices.find (symbol);
    return found == controlIndices.end() ? 0.0f : controls[found->second];
}

// input needs at least two channels, each no longer than the maximum block size, because they are
// copied into fixed buffers; the block length comes from channel 0.
void LilvHost::Instance::run (const std::vector<std::vector<float>>& input, std::vector<std::vector<float>>& output)
{
    const auto length = input[0].size();
    for (size_t channel = 0; channel < 2; ++channel)
        std::copy (input[channel].begin(), input[channel].end(), audioIn[channel].begin());

    lilv_instance_run (instance, (uint32_t) length);

    output.resize (2);
    for (size_t channel = 0; channel < 2; ++channel)
        output[channel].assign (audioOut[channel].begin(), audioOut[channel].begin() + (long) length);
}

namespace
{
// Passed as the state handle so the C callbacks can reach both the URID table and the property
// map.
struct StateAccess
{
    LilvHost& host;
    std::map<std::string, StoredProperty>& values;
};

// Keys and types are unmapped back to URI strings and the value bytes are copied, so the stored
// map does not depend on URID numbering; flags are ignored.
LV2_State_Status
storeValue (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
{
    auto& access = *static_cast<StateAccess*> (handle);
    access.values[access.host.unmap (key)] = { access.host.unmap (type),
                                               std::string (static_cast<const char*> (value), size) };
    return LV2_STATE_SUCCESS;
}

// Maps the stored type URI back to a URID; the returned pointer points into the map and stays
// valid only while that map lives.
const void* retrieveValue (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto& access = *static_cast<StateAccess*> (handle);
    const auto found = access.values.find (access.host.unmap (key));
    if (found == access.values.end())
        return nullptr;
    *size = found->second.bytes.size();
    *type = access.host.map (found->second.type);
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return found->second.bytes.data();
}

// The value must outlive this call, hence the thread-local static; it is overwritten by the next
// call on the same thread.
const void* portValue (const char* symbol, void* userData, uint32_t* size, uint32_t* type)
{
    auto& instance = *static_cast<std::pair<LilvHost::Instance*, LilvHost*>*> (userData);
    static thread_local float value;
    value = instance.first->getControl (symbol);
    *size = sizeof (float);
    *type = instance.second->map (LV2_ATOM__Float);
    return &value;
}

// Values whose size differs from a float are ignored; memcpy avoids reading a possibly misaligned
// pointer.
void setPortValue (const char* symbol, void* userData, const void* value, uint32_t size, uint32_t)
{
    if (size != sizeof (float))
        return;
    float number;
    std::memcpy (&number, value, sizeof (number));
    static_cast<LilvHost::Instance*> (userData)->setControl (symbol, number);
}
} // namespace

// The flags tell the plug-in that only plain, portable values are accepted; a plug-in without the
// state interface yields an empty map.
std::map<std::string, StoredProperty> LilvHost::Instance::saveState()
{
    std::map<std::string, StoredProperty> values;
    const auto* state =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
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

// The state is copied because StateAccess needs a mutable map; the result is the plug-in's LV2
// state status, or -1 when it has no state interface.
int LilvHost::Instance::restoreState (const std::map<std::string, StoredProperty>& state)
{
    const auto* interface =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (interface == nullptr)
        return -1;
    auto values = state;
    StateAccess access { host, values };
    return interface->restore (lilv_instance_get_handle (instance), retrieveValue, &access, 0, features.data());
}

std::string LilvHost::Instance::saveHostState()
{
    // portValue expects this pair, unlike setPortValue, which gets the Instance itself.
    std::pair<Instance*, LilvHost*> access { this, &host };
    LilvState* state = lilv_state_new_from_instance (host.plugin(),
                                                     instance,
                                                     host.mapFeature(),
                                                     nullptr,
                                                     nullptr,
                                                     nullptr,
                                                     nullptr,
                                                     portValue,
                                                     &access,
                                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                     features.data());
    if (state == nullptr)
        return {};
    // The state is serialized to Turtle under a fixed subject URI; a null result becomes an empty
    // string.
    char* text = lilv_state_to_string (
        host.getWorld(), host.mapFeature(), host.unmapFeature(), state, "urn:wendle:test-state", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

// Takes ownership of state and frees it after applying port values and plug-in state.
void LilvHost::Instance::restore (LilvState* state)
{
    lilv_state_restore (state, instance, setPortValue, this, 0, features.data());
    lilv_state_free (state);
}

bool LilvHost::Instance::restoreHostState (const std::string& turtle)
{
    LilvState* state = lilv_state_new_from_string (host.getWorld(), host.mapFeature(), turtle.c_str());
    if (state == nullptr)
        return false;
    restore (state);
    return true;
}

bool LilvHost::Instance::applyPreset (const std::string& presetUri)
{
    const Node uri (lilv_new_uri (host.getWorld(), presetUri.c_str()));
    // Builds the state from preset data already loaded into the world, such as the resources
    // loaded in presets(); null means no state was found.
    LilvState* state = lilv_state_new_from_world (host.getWorld(), host.mapFeature(), uri.get());
    if (state == nullptr)
        return false;
    restore (state);
    return true;
}
