#include "formats/FormatBridge.h"
#include "ProcessorTestHelpers.h"
#include "formats/EmbeddedEditor.h"
#include "state/FactoryPresets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** What a wrapper would pass on to its host: every call in order, the
    edited values, and the values of the last replacement.
*/
struct RecordingSink : EditSink
{
    std::vector<std::string> order;
    std::vector<std::pair<int, float>> values;
    std::vector<std::pair<int, float>> replaced;

    void gestureBegan (int index) override
    {
        order.push_back ("begin " + std::to_string (index));
    }
    void valueChanged (int index, float value) override
    {
        values.emplace_back (index, value);
        order.push_back ("value " + std::to_string (index));
    }
    void gestureEnded (int index) override
    {
        order.push_back ("end " + std::to_string (index));
    }
    void stateReplaced (Replacement replacement, const std::vector<Value>& changed) override
    {
        order.push_back (replacement == Replacement::byUser ? "replaced by the user" : "replaced by the host");
        replaced.clear();
        for (const auto& [index, value] : changed)
            replaced.emplace_back (index, value);
    }
    void settingChanged() override
    {
        order.push_back ("setting");
    }
};

using Calls = std::vector<std::string>;

juce::MemoryBlock stateOf (WendleAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}
} // namespace

// A host's value is clamped to the range, rounded to a whole choice or
// switch, snapped to the parameter's grid, and refused where it is no number;
// a refused value changes nothing. The engine takes it at once, the parameter
// when the host's values are applied on the message thread.
TEST (FormatBridge, HostValuesAreClampedRoundedOrRefused)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* id;
        double value;
        std::optional<float> taken;
    };
    const Case cases[] = {
        { "mix", 42.5, 42.5f },
        { "mix", -1.0, 0.0f },
        { "mix", 1e9, 100.0f },
        { "trim", -13.0, -12.0f },
        { "waveshape", 0.49, 0.0f },
        { "waveshape", 0.51, 1.0f },
        { "time", 2.7, 2.0f },
        { "onoff", 0.2, 0.0f },
        { "sheen", 0.9, 1.0f },
        { "depth", nan, std::nullopt },
        { "freq", infinity, std::nullopt },
        { "phase", -infinity, std::nullopt },
        { "depth", 3.333, 3.33f },
        { "trim", -12.004, -12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " = " + std::to_string (c.value));
        FormatBridge bridge;
        const auto index = bridge.indexOf (c.id);
        ASSERT_GE (index, 0);
        const auto before = bridge.getValue (index);

        EXPECT_EQ (bridge.sanitise (index, c.value), c.taken);
        EXPECT_EQ (bridge.setValueFromHost (index, c.value), c.taken.has_value());
        EXPECT_EQ (bridge.getValue (index), c.taken.value_or (before));
        EXPECT_EQ (parameterValue (bridge.getProcessor(), c.id), before) << "before the host's values are applied";
        bridge.applyHostChanges();
        EXPECT_EQ (parameterValue (bridge.getProcessor(), c.id), c.taken.value_or (before));
        EXPECT_FALSE (bridge.changesValue (index, c.value)) << "the same value again changes nothing";
    }

    FormatBridge bridge;
    EXPECT_EQ (bridge.indexOf ("nothing"), -1);
    EXPECT_FALSE (bridge.sanitise (-1, 0.0));
    EXPECT_FALSE (bridge.setValueFromHost (bridge.getNumParameters(), 0.0));
}

// The host hears of the user's edits in the editor as gestures around
// values, of a preset loaded there as one replacement of the state with the
// values it changed, and of a state it restored itself as its own
// replacement; never of the values it set, from any thread.
TEST (FormatBridge, ReportsTheUsersEditsAndPresetsButNotTheHostsOwnValues)
{
    FormatBridge bridge;
    RecordingSink sink;
    bridge.setEditSink (&sink);

    const auto mix = bridge.indexOf ("mix");
    bridge.setValueFromHost (mix, 20.0);
    std::thread audioThread ([&] { bridge.setValueFromHost (mix, 30.0); });
    audioThread.join();
    bridge.applyHostChanges();
    bridge.reportStateChanges();
    EXPECT_EQ (bridge.getValue (mix), 30.0f);
    EXPECT_EQ (parameterValue (bridge.getProcessor(), "mix"), 30.0f);
    EXPECT_TRUE (sink.order.empty());

    // An edit as the editor's attachments make it.
    auto* depth = bridge.getProcessor().parameters.getParameter ("depth");
    depth->beginChangeGesture();
    depth->setValueNotifyingHost (depth->convertTo0to1 (7.5f));
    depth->endChangeGesture();
    const auto depthIndex = bridge.indexOf ("depth");
    const auto index = std::to_string (depthIndex);
    EXPECT_EQ (sink.order, (Calls { "begin " + index, "value " + index, "end " + index }));
    EXPECT_EQ (sink.values.back(), std::make_pair (depthIndex, 7.5f));

    // A factory preset: one replacement, with exactly the values it changed.
    std::vector<float> before;
    for (int i = 0; i < bridge.getNumParameters(); ++i)
        before.push_back (bridge.getValue (i));
    sink = {};
    ASSERT_TRUE (bridge.loadFactoryPreset (9));
    EXPECT_EQ (sink.order, (Calls { "replaced by the user" }));
    std::vector<std::pair<int, float>> changed;
    for (int i = 0; i < bridge.getNumParameters(); ++i)
        if (bridge.getValue (i) != before[(size_t) i])
            changed.emplace_back (i, bridge.getValue (i));
    EXPECT_GT (changed.size(), 1u);
    EXPECT_EQ (sink.replaced, changed);
    EXPECT_TRUE (sink.values.empty()) << "no edits";
    EXPECT_FALSE (bridge.loadFactoryPreset (0));
    EXPECT_FALSE (bridge.loadFactoryPreset (FactoryPresets::numPresets + 1));

    // A restored state is the host's own.
    WendleAudioProcessor other;
    setParameter (other, "feed", 66.0f);
    const auto blob = stateOf (other);
    sink = {};
    ASSERT_TRUE (bridge.setState (blob.getData(), blob.getSize()));
    EXPECT_EQ (bridge.getValue (bridge.indexOf ("feed")), 66.0f);
    EXPECT_EQ (sink.order, (Calls { "replaced by the host" }));
    EXPECT_TRUE (sink.replaced.empty());
}

// The sink hears only on the message thread, each change once: a state the
// host restores on another thread with the next report, the output choice as
// a setting unless the host's state brought it, and a gesture the editor left
// open when the bridge is asked to end them.
TEST (FormatBridge, StateChangesAndOpenGesturesReachTheSinkOnceOnTheMessageThread)
{
    FormatBridge bridge;
    RecordingSink sink;
    bridge.setEditSink (&sink);

    // The output choice, switched in the editor.
    bridge.getProcessor().softClipEnabled = false;
    bridge.reportStateChanges();
    bridge.reportStateChanges();
    EXPECT_EQ (sink.order, (Calls { "setting" }));

    // A preset loaded in the editor, then a state the host restores on a
    // worker with the other output choice: the host's state takes the
    // preset's place, and its output choice is no change of the user's.
    WendleAudioProcessor analog;
    setParameter (analog, "feed", 40.0f);
    const auto blob = stateOf (analog);
    sink = {};
    bridge.getProcessor().loadFactoryPreset (4);
    std::thread worker ([&] { EXPECT_TRUE (bridge.setState (blob.getData(), blob.getSize())); });
    worker.join();
    EXPECT_TRUE (sink.order.empty());
    EXPECT_TRUE (bridge.getProcessor().softClipEnabled);
    bridge.reportStateChanges();
    bridge.reportStateChanges();
    EXPECT_EQ (sink.order, (Calls { "replaced by the host" }));

    // A drag the closing editor leaves open ends once.
    sink = {};
    auto* depth = bridge.getProcessor().parameters.getParameter ("depth");
    depth->beginChangeGesture();
    bridge.endOpenGestures();
    bridge.endOpenGestures();
    depth->endChangeGesture();
    const auto index = std::to_string (bridge.indexOf ("depth"));
    EXPECT_EQ (sink.order, (Calls { "begin " + index, "end " + index }));
}

TEST (FormatBridge, TextsAreThePluginsOwnBothWays)
{
    FormatBridge bridge;
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case toText[] = {
        { "depth", 3.0f, "3.00" }, { "trim", -4.5f, "-4.50" }, { "waveshape", 1.0f, "Triangle" },
        { "time", 2.0f, "Long" },  { "onoff", 1.0f, "On" },    { "sheen", 0.0f, "Off" },
    };
    for (const auto& c : toText)
        EXPECT_EQ (bridge.getText (bridge.indexOf (c.id), c.value), juce::String (c.text)) << c.id;

    struct Parse
    {
        const char* id;
        const char* text;
        std::optional<float> value;
    };
    const Parse fromText[] = {
        { "waveshape", "Random", 2.0f }, { "waveshape", "triangle", 1.0f }, { "sheen", "On", 1.0f },
        { "depth", "3.5", 3.5f },        { "depth", " 3.5 ms", 3.5f },      { "depth", "99", 10.0f },
        { "mix", "", std::nullopt },     { "mix", "loud", std::nullopt },   { "time", "Forever", std::nullopt },
    };
    for (const auto& c : fromText)
        EXPECT_EQ (bridge.getValueForText (bridge.indexOf (c.id), c.text), c.value) << c.id << " " << c.text;
}

TEST (FormatBridge, RefusesADamagedStateAndKeepsTheOneItHas)
{
    FormatBridge bridge;
    bridge.setValueFromHost (bridge.indexOf ("mix"), 12.0);
    const auto before = bridge.getState();

    const juce::MemoryBlock truncated (before.getData(), before.getSize() / 2);
    const char foreign[] = "<Other/>";
    EXPECT_FALSE (bridge.setState (nullptr, 10));
    EXPECT_FALSE (bridge.setState (before.getData(), 0));
    EXPECT_FALSE (bridge.setState (truncated.getData(), truncated.getSize()));
    EXPECT_FALSE (bridge.setState (foreign, sizeof (foreign)));
    EXPECT_EQ (bridge.getState(), before);
}

// Separate input and output buffers and in-place buffers, mono and stereo,
// sound exactly as the processor does; nothing is written before preparation.
TEST (FormatBridge, ProcessesAsTheProcessorDoes)
{
    for (const int channels : { 1, 2 })
        for (const bool inPlace : { false, true })
        {
            SCOPED_TRACE (std::to_string (channels) + (inPlace ? " channels in place" : " channels"));
            std::vector<std::vector<float>> input;
            for (int channel = 0; channel < channels; ++channel)
                input.push_back (testSignal (blockSize * 8, sampleRate, (unsigned) (31 + channel)));

            FormatBridge bridge;
            ASSERT_TRUE (bridge.setChannelCount (channels));
            std::vector<std::vector<float>> output (input.size(), std::vector<float> (input[0].size(), 9.0f));
            std::vector<const float*> in;
            std::vector<float*> out;
            for (int channel = 0; channel < channels; ++channel)
            {
                in.push_back (input[(size_t) channel].data());
                out.push_back (output[(size_t) channel].data());
            }
            bridge.process (in.data(), out.data(), blockSize);
            EXPECT_EQ (output[0][0], 9.0f);

            bridge.prepare (sampleRate, blockSize);
            std::vector<std::vector<float>> processed = input;
            for (int start = 0; start < (int) input[0].size(); start += blockSize)
            {
                for (int channel = 0; channel < channels; ++channel)
                {
                    in[(size_t) channel] = input[(size_t) channel].data() + start;
                    out[(size_t) channel] = (inPlace ? processed : output)[(size_t) channel].data() + start;
                    if (inPlace)
                        in[(size_t) channel] = out[(size_t) channel];
                }
                bridge.process (in.data(), out.data(), blockSize);
            }

            WendleAudioProcessor reference;
            prepareProcessor (reference, channels, sampleRate, blockSize);
            EXPECT_EQ (inPlace ? processed : output, processSignal (reference, input, blockSize));
        }

    FormatBridge bridge;
    EXPECT_FALSE (bridge.setChannelCount (0));
    EXPECT_FALSE (bridge.setChannelCount (3));
    EXPECT_EQ (bridge.getChannelCount(), 2);
}

// Where the editor's edits take effect: at once in the engine (CLAP), or only
// as the host's value comes back (LV2, whose host owns the ports and may
// refuse a write). Either way the edit is reported, a value the host shows is
// the editor's only, and a restored state is the engine's at once.
TEST (FormatBridge, EditsSetTheEngineOrComeBackFromTheHost)
{
    for (const auto edits : { FormatBridge::Edits::setTheEngine, FormatBridge::Edits::comeBackFromTheHost })
    {
        const bool editsSetTheEngine = edits == FormatBridge::Edits::setTheEngine;
        SCOPED_TRACE (editsSetTheEngine ? "edits set the engine" : "edits come back from the host");
        FormatBridge bridge (edits);
        RecordingSink sink;
        bridge.setEditSink (&sink);
        const auto depth = bridge.indexOf ("depth");

        auto* parameter = bridge.getProcessor().parameters.getParameter ("depth");
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (7.5f));
        parameter->endChangeGesture();
        EXPECT_EQ (sink.values, (std::vector<std::pair<int, float>> { { depth, 7.5f } }));
        EXPECT_EQ (bridge.getValue (depth), editsSetTheEngine ? 7.5f : 3.0f);

        // The host shows a value of its own: the editor follows, the engine does not.
        bridge.showHostValue (depth, 2.0);
        EXPECT_EQ (parameterValue (bridge.getProcessor(), "depth"), 2.0f);
        EXPECT_EQ (bridge.getValue (depth), editsSetTheEngine ? 7.5f : 3.0f);

        WendleAudioProcessor other;
        setParameter (other, "depth", 6.0f);
        juce::MemoryBlock blob;
        other.getStateInformation (blob);
        ASSERT_TRUE (bridge.setState (blob.getData(), blob.getSize()));
        EXPECT_EQ (bridge.getValue (depth), 6.0f);
        EXPECT_EQ (sink.values.size(), 1u) << "a restored state is not reported";
    }
}

// A host may hand one channel's input buffer as another channel's output
// (LV2 allows it): every input is read before any output is written.
TEST (FormatBridge, AnOutputThatIsAnotherChannelsInputIsReadFirst)
{
    constexpr int length = blockSize * 3;
    const std::vector<std::vector<float>> input { testSignal (length, sampleRate, 41),
                                                  testSignal (length, sampleRate, 42) };

    WendleAudioProcessor reference;
    prepareProcessor (reference, 2, sampleRate, blockSize);
    const auto expected = processSignal (reference, input, length);

    // Channel 0 comes out in channel 1's input buffer and channel 1 in channel 0's,
    // in one call longer than the prepared block.
    FormatBridge bridge;
    bridge.prepare (sampleRate, blockSize);
    auto buffers = input;
    const float* in[] = { buffers[0].data(), buffers[1].data() };
    float* out[] = { buffers[1].data(), buffers[0].data() };
    bridge.process (in, out, length);
    EXPECT_EQ (buffers[1], expected[0]);
    EXPECT_EQ (buffers[0], expected[1]);
}

// The host's threads at once: the audio thread processing with new values
// every block, a worker restoring states, and the UI thread with the editor
// open applying the host's values, loading presets and delivering messages.
// Under ThreadSanitizer this finds any race among them.
TEST (FormatBridgeThreads, AStateRestoredOnAWorkerWhileTheEditorIsOpenAndAudioRuns)
{
    for (const auto edits : { FormatBridge::Edits::setTheEngine, FormatBridge::Edits::comeBackFromTheHost })
    {
        FormatBridge bridge (edits);
        RecordingSink sink;
        bridge.setEditSink (&sink);
        constexpr int frames = 64;
        bridge.prepare (sampleRate, frames);
        std::vector<juce::MemoryBlock> states;
        for (int preset = 1; preset <= FactoryPresets::numPresets; ++preset)
        {
            WendleAudioProcessor source;
            source.loadFactoryPreset (preset);
            states.emplace_back();
            source.getStateInformation (states.back());
        }

        auto editor = std::make_unique<EmbeddedEditor> (bridge.getProcessor(), nullptr);
        std::atomic<bool> stop { false }, finite { true };
        std::thread audio (
            [&]
            {
                std::vector<float> left (frames, 0.25f), right (frames, -0.25f);
                float* channels[] = { left.data(), right.data() };
                for (int block = 0; !stop; ++block)
                {
                    for (int index = 0; index < 7; ++index)
                        bridge.setValueFromHost (index, (double) ((block + index) % 50));
                    bridge.process (channels, channels, frames);
                    finite = finite && std::isfinite (left[0]) && std::isfinite (right[frames - 1]);
                }
            });
        std::thread worker (
            [&]
            {
                for (int round = 0; round < 60; ++round)
                    bridge.setState (states[(size_t) round % states.size()].getData(),
                                     states[(size_t) round % states.size()].getSize());
            });

        for (int round = 0; round < 60; ++round)
        {
            bridge.applyHostChanges();
            if (round % 10 == 0)
                bridge.loadFactoryPreset (1 + round / 10);
            EmbeddedEditor::dispatchPendingMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        worker.join();
        stop = true;
        audio.join();
        editor.reset();
        EXPECT_TRUE (finite);
    }
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}
