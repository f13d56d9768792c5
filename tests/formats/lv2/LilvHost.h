#pragma once

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

/** A labelled value of a port, as the plug-in's description gives it. */
struct DescribedScalePoint
{
    std::string label;
    float value = 0.0f;
};

/** A port as an LV2 host learns it from the description. */
struct DescribedPort
{
    uint32_t index = 0;
    std::string symbol, name;
    bool isInput = false, isControl = false, isAudio = false;
    float minimum = 0.0f, maximum = 0.0f, defaultValue = 0.0f;
    /** The unit's URI, empty where the port has none. */
    std::string unit;
    /** The local names of the port's lv2: properties ("integer", "toggled", ...). */
    std::set<std::string> properties;
    /** Sorted by value. */
    std::vector<DescribedScalePoint> scalePoints;
};

/** A preset the description lists for the plug-in. */
struct DescribedPreset
{
    std::string uri, label;
};

/** One stored state property, as a host keeps it. */
struct StoredProperty
{
    std::string type;
    std::string bytes;
};

/** A minimal LV2 host built on lilv, the library most Linux hosts use: it
    reads a bundle as they do, and runs instances of its plug-in through its
    control and audio ports, with the features the plug-in asks for.
*/
class LilvHost
{
public:
    class Instance;

    /** Loads the bundle at a directory; plugin() is null when it has no plug-in with the URI. */
    LilvHost (const std::string& bundleDirectory, const std::string& pluginUri);
    ~LilvHost();

    const LilvPlugin* plugin() const
    {
        return lv2Plugin;
    }
    LilvWorld* getWorld() const
    {
        return world;
    }

    std::vector<DescribedPort> ports() const;
    std::vector<DescribedPreset> presets() const;

    /** The file of the plug-in's X11 UI, or empty where it has none. */
    std::string uiBinaryPath() const;

    /** An instance with the host's usual features, and the extra ones given. */
    std::unique_ptr<Instance>
    instantiate (double sampleRate, int maximumBlockSize, const std::vector<LV2_Feature>& extraFeatures = {});

    LV2_URID map (const std::string& uri);
    std::string unmap (LV2_URID urid) const;
    LV2_URID_Map* mapFeature()
    {
        return &mapFeatureData;
    }
    LV2_URID_Unmap* unmapFeature()
    {
        return &unmapFeatureData;
    }

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapUrid (LV2_URID_Unmap_Handle handle, LV2_URID urid);

    LilvWorld* world = nullptr;
    const LilvPlugin* lv2Plugin = nullptr;
    std::map<std::string, LV2_URID> uridsByUri;
    std::vector<std::string> urisByUrid { "" };
    LV2_URID_Map mapFeatureData { this, mapUri };
    LV2_URID_Unmap unmapFeatureData { this, unmapUrid };
};

/** One running instance of the plug-in: its control ports, stereo audio and its state. */
class LilvHost::Instance
{
public:
    Instance (LilvHost& host,
              double sampleRate,
              int maximumBlockSize,
              const std::vector<LV2_Feature>& extraFeatures = {});
    ~Instance();

    bool isValid() const
    {
        return instance != nullptr;
    }
    LilvInstance* get() const
    {
        return instance;
    }
    const LV2_Feature* const* getFeatures() const
    {
        return features.data();
    }

    /** Sets a control port's value, as a host does between blocks. Returns false for an unknown symbol. */
    bool setControl (const std::string& symbol, float value);
    float getControl (const std::string& symbol) const;

    /** Runs one block; input and output hold two channels of the block's length. */
    void run (const std::vector<std::vector<float>>& input, std::vector<std::vector<float>>& output);

    /** Saves through the plug-in's state interface: each property by key URI. */
    std::map<std::string, StoredProperty> saveState();

    /** Restores properties through the plug-in's state interface; returns its status. */
    int restoreState (const std::map<std::string, StoredProperty>& state);

    /** The whole state as a host saves it with lilv (control ports and properties), in Turtle. */
    std::string saveHostState();

    /** Restores a state saved by saveHostState, or a preset by its URI, as lilv does: ports and properties. */
    bool restoreHostState (const std::string& turtle);
    bool applyPreset (const std::string& presetUri);

private:
    void restore (LilvState* state);

    LilvHost& host;
    int32_t blockLengthOption;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureData;
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;

    std::map<std::string, uint32_t> controlIndices;
    std::vector<float> controls;
    std::vector<std::vector<float>> audioIn, audioOut;
};
