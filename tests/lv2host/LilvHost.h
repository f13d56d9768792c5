#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/** A labelled value of a parameter, as the plug-in's description gives it. */
struct DescribedScalePoint
{
    std::string label;
    float value = 0.0f;
};

/** A parameter as an LV2 host learns it from the description (patch:writable). */
struct DescribedParameter
{
    std::string uri;
    std::string label;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    std::vector<DescribedScalePoint> scalePoints;
};

/** A minimal LV2 host built on lilv, the library most Linux hosts use: it
    reads a bundle as they do, and runs instances of its plug-in with the
    features the plug-in requires, setting parameters and reading what the
    plug-in reports through patch:Set messages on its atom ports.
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

    /** The writable parameters in the description, in the order it lists them. */
    std::vector<DescribedParameter> parameters() const;

    std::unique_ptr<Instance> instantiate (double sampleRate, int maximumBlockSize);

    LV2_URID map (const std::string& uri);
    std::string unmap (LV2_URID urid) const;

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

/** One running instance of the plug-in: stereo audio, the atom control ports,
    and the plug-in's state interface.
*/
class LilvHost::Instance
{
public:
    Instance (LilvHost& host, double sampleRate, int maximumBlockSize);
    ~Instance();

    bool isValid() const
    {
        return instance != nullptr;
    }

    /** Queues a patch:Set of a parameter (by URI) to a plain value for the next run. */
    void setParameter (const std::string& uri, float value);

    /** Runs one block; input and output hold two channels of the block's length. */
    void run (const std::vector<std::vector<float>>& input, std::vector<std::vector<float>>& output);

    /** The patch:Set messages the plug-in sent in the last run: parameter URI and value. */
    const std::vector<std::pair<std::string, float>>& reportedValues() const
    {
        return reported;
    }

    /** Saves the state through the plug-in's state interface: property URI and string value. */
    std::map<std::string, std::string> saveState();

    /** Restores a state saved by saveState. */
    bool restoreState (const std::map<std::string, std::string>& state);

private:
    void connectPort (const char* symbol, void* data);
    void writeInputSequence();
    void readOutputSequence();

    LilvHost& host;
    int32_t blockLengthOption;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureData;
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;

    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<uint64_t> atomIn, atomOut; // 8-byte aligned, as atoms must be
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;

    std::vector<std::pair<std::string, float>> pending, reported;
};
