#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
const char* const parameterNames[] = { "Mix",           "Feedback",   "Depth", "Frequency", "Phase", "LFO Blend",
                                       "LFO Waveshape", "Delay Time", "Trim",  "On/Off",    "Sheen" };

/** Loads the built plug-in through the framework's hosting code, as a host does. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormat& format, const juce::String& identifier)
{
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, identifier);
    if (descriptions.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*descriptions[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

/** LV2 publishes its parameters as an unordered set, which the framework's
    host lists by URI; VST3 keeps the processor's order.
*/
enum class ParameterOrder
{
    processor,
    any
};

void expectTheChorus (juce::AudioPluginInstance& plugin, ParameterOrder order)
{
    EXPECT_EQ (plugin.getName(), "Wendle");

    juce::StringArray names;
    for (auto* parameter : plugin.getParameters())
        names.add (parameter->getName (100));

    ASSERT_GE (names.size(), (int) std::size (parameterNames)) << names.joinIntoString (", ");
    for (size_t index = 0; index < std::size (parameterNames); ++index)
    {
        if (order == ParameterOrder::processor)
            EXPECT_EQ (names[(int) index], juce::String (parameterNames[index])) << index;
        else
            EXPECT_TRUE (names.contains (parameterNames[index])) << parameterNames[index];
    }

    plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float energy = 0.0f;
    for (int block = 0; block < 200; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (channel, i, std::sin (0.05f * (float) (block * 512 + i)));
        plugin.processBlock (buffer, midi);
        energy += buffer.getRMSLevel (0, 0, 512);
    }
    plugin.releaseResources();

    EXPECT_GT (energy, 1.0f);
}
} // namespace

TEST (HostedPlugin, Lv2BundleLoadsInTheFrameworksLv2Host)
{
    juce::LV2PluginFormat format;
    const auto bundle = juce::File (WENDLE_LV2_BUNDLE);
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

    const auto found =
        format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false);
    EXPECT_TRUE (found.contains (WENDLE_LV2_URI)) << found.joinIntoString (", ");

    const auto plugin = loadPlugin (format, WENDLE_LV2_URI);
    ASSERT_NE (plugin, nullptr);
    expectTheChorus (*plugin, ParameterOrder::any);
}

TEST (HostedPlugin, Vst3BundleLoadsInTheFrameworksVst3Host)
{
    juce::VST3PluginFormat format;
    const auto bundle = juce::File (WENDLE_VST3_BUNDLE);
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

    const auto plugin = loadPlugin (format, bundle.getFullPathName());
    ASSERT_NE (plugin, nullptr);
    expectTheChorus (*plugin, ParameterOrder::processor);
}
