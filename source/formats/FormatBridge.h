#pragma once

#include "formats/EditSink.h"
#include "processor/WendleAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class EmbeddedEditor;

/** One plug-in instance as a plain C plug-in interface (LV2, CLAP) sees it: the
    processor with its parameters in plain values (the units the knobs show),
    audio in separate input and output buffers, and the host state blob.

    A host's values are treated as untrusted: non-finite values are refused,
    others clamped to the range, and a choice or switch takes the nearest whole
    value on the parameter's grid. Changes that do not come from the host go to
    the EditSink, on the message thread, for the wrapper to pass on: the
    editor's edits as gestures around values, a preset or preset file as one
    replacement of the state however many values it changes, a state the host
    loads as a replacement of its own, and the output choice as a setting.

    The engine runs at values of the bridge's own, one atomic per parameter. A
    host's value is stored there and flagged, which is all the audio thread
    does; the processor's parameters, and with them its listeners and the
    editor, follow when applyHostChanges() runs on the message thread. So the
    audio thread takes no lock, allocates nothing and posts no message.
*/
class FormatBridge : private juce::AudioProcessorListener
{
public:
    /** The parameters, in the processor's order: a parameter's index never changes. */
    static constexpr int numParameters = 11;

    /** What a host is told about a parameter, in plain values. */
    struct ParameterInfo
    {
        juce::String id, name, unit;
        float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
        /** Choices and switches: their labels by whole value from the minimum. */
        juce::StringArray labels;
        bool isChoice = false, isToggle = false;

        bool isWhole() const
        {
            return isChoice || isToggle;
        }
    };

    /** Where the editor's edits take effect. */
    enum class Edits
    {
        /** In the engine at once, as well as being reported (CLAP). */
        setTheEngine,
        /** Only as the host's value comes back (LV2: the host owns the control ports). */
        comeBackFromTheHost
    };

    explicit FormatBridge (Edits edits = Edits::setTheEngine);
    ~FormatBridge() override;

    int getNumParameters() const
    {
        return numParameters;
    }
    const ParameterInfo& getParameterInfo (int index) const
    {
        return infos[(size_t) index];
    }

    /** The index of a parameter ID, or -1. */
    int indexOf (const juce::String& parameterId) const;

    /** The value the engine runs at, in plain units. Any thread. */
    float getValue (int index) const;

    /** A host's value made safe: clamped, rounded for choices and switches,
        snapped to the parameter's grid, or nothing for a value that is not
        finite.
    */
    std::optional<float> sanitise (int index, double hostValue) const;

    /** Whether setValueFromHost would change the parameter: the value is
        accepted and, once snapped, differs from the one in force. Real-time safe.
    */
    bool changesValue (int index, double hostValue) const;

    /** Sets the engine to a host's value, without reporting it back; the
        parameter follows with the next applyHostChanges(). Real-time safe: no
        lock, allocation or system call. Returns false when the value was refused.
    */
    bool setValueFromHost (int index, double hostValue);

    /** Brings the processor's parameters, and so the editor, to the values the
        host has set since the last call. Message thread, or a host thread that
        is about to read the processor's state.
    */
    void applyHostChanges();

    /** The host's regular call on its UI or main thread (an LV2 UI's idle, a
        CLAP timer): applies the host's values, delivers the framework's
        messages, then tells the sink of the state changes they brought.
    */
    void idle();

    /** Tells the sink what replaced or changed the state outside gestures
        since the last call: a preset or preset file (however many values it
        changed, once), a state the host loaded on another thread, the output
        choice. Message thread.
    */
    void reportStateChanges();

    /** Where the changes the host did not make go; nullptr for nowhere.
        Assigned and called on the message thread.
    */
    void setEditSink (EditSink* sinkToUse)
    {
        sink = sinkToUse;
    }

    /** Ends the gestures the user left open, as when the editor closes in the
        middle of a drag. Message thread.
    */
    void endOpenGestures();

    /** The processor's editor, at the host's values, inside parentWindow (or
        off screen without one). Message thread.
    */
    std::unique_ptr<EmbeddedEditor> createEditor (void* parentWindow);

    /** Shows a host's value in the parameter (and the editor) without
        changing what the engine runs at. Message thread.
    */
    void showHostValue (int index, double hostValue);

    /** The plug-in's own text for a value ("3.00", "Triangle", "On"). */
    juce::String getText (int index, float value) const;

    /** The value for a text the plug-in shows, or nothing when it means none. */
    std::optional<float> getValueForText (int index, const juce::String& text) const;

    /** The sample rates a host may prepare the plug-in at, in hertz. */
    static bool isUsableSampleRate (double sampleRate);

    /** The largest block the processor is prepared for, in frames; a host's
        longer blocks are processed in pieces of this size.
    */
    static constexpr int largestPreparedBlock = 1 << 16;

    /** A host state is a few hundred bytes; one longer than this, in bytes,
        or in text form, is not one.
    */
    static constexpr size_t maximumStateSize = 1 << 20;

    /** Mono (1) or stereo (2); returns false for any other count. Not while processing. */
    bool setChannelCount (int numChannels);
    int getChannelCount() const
    {
        return channelCount;
    }

    /** Prepares for blocks of up to maximumBlockSize frames (at most largestPreparedBlock). */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Sets the engine to a fresh instance's state: delay lines, oscillators,
        ramps and meters. Real-time safe.
    */
    void resetProcessing()
    {
        processor->resetProcessing();
    }

    /** Processes numSamples frames from the inputs into the outputs. An
        output may be the same buffer as its own input or as another
        channel's. Real-time safe; nothing happens before prepare().
    */
    void process (const float* const* inputs, float* const* outputs, int numSamples);

    /** Where a voice lane's sweep stands after the last processed block
        (lanes 0 and 1 serve channel 0, 2 and 3 channel 1). Audio thread,
        between blocks; real-time safe.
    */
    VoiceSweep getVoiceSweep (int lane) const noexcept
    {
        return processor->getVoiceSweep (lane);
    }

    /** The output's linear peak level of channel 0 or 1 after the last block. Any thread. */
    float getMeterLevel (int channel) const noexcept
    {
        return channel == 0 ? processor->meterLevelLeft.load() : processor->meterLevelRight.load();
    }

    /** The host state blob, as every format keeps it, with the host's latest values. */
    juce::MemoryBlock getState();

    /** Restores a host state blob. A blob that is not a saved state is refused,
        leaving the state as it was, and false is returned. The sink hears of
        the host's replacement at once on the message thread, and otherwise
        with the next reportStateChanges().
    */
    bool setState (const void* data, size_t sizeInBytes);

    /** Loads a factory preset (1 ... 10); others are refused. Reported at once
        as the user's replacement of the state. Message thread.
    */
    bool loadFactoryPreset (int presetNumber);

    /** The processor behind the bridge, for tests and tools that look at it
        directly; the wrappers go through the bridge.
    */
    WendleAudioProcessor& getProcessor()
    {
        return *processor;
    }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float normalisedValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
    {
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    /** Whether a change seen now is the user's, to be reported to the host. */
    bool isUserChange() const;

    /** Sets a parameter without reporting it to the host or to the engine. */
    void setParameterQuietly (int index, float plainValue);

    /** Opens or ends the user's gesture on a parameter, telling the sink of a change. */
    void setGestureOpen (int index, bool open);

    /** Copies the inputs into the outputs where some output is another channel's input. */
    void copyCrossedChannels (const float* const* inputs, float* const* outputs, int numSamples);

    /** A parameter's value as the engine takes it, and whether the host has
        changed it since the parameter last followed.
    */
    struct EngineValue
    {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> changedByHost { false };
    };

    juce::RangedAudioParameter& parameter (int index) const
    {
        return *parameters[(size_t) index];
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<WendleAudioProcessor> processor;
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<ParameterInfo> infos;

    /** The parameters the engine takes; the processor has exactly these. */
    std::array<EngineValue, numParameters> engineValues;
    /** Where each parameter's value goes in the engine's block parameters. */
    std::array<float ChorusEngine::Parameters::*, numParameters> engineFields {};
    std::atomic<bool> hostChangesPending { false };
    const Edits edits;

    EditSink* sink = nullptr;
    /** Per parameter: whether the user holds it in a gesture. Message thread. */
    std::array<bool, numParameters> gestureOpen {};
    /** Per parameter: whether the user changed it outside a gesture (a preset)
        since the sink last heard. Message thread.
    */
    std::array<bool, numParameters> replacedByUser {};
    /** Set by a restore on any thread, until the sink has heard of it. */
    std::atomic<bool> replacedByHost { false };
    /** The output choice as the sink last knew it, or as the host's state set it. */
    std::atomic<bool> softClipReported { true };

    /** Where inputs are kept while crossed channels are copied; sized by prepare(). */
    juce::AudioBuffer<float> crossedInputs;

    int channelCount = 2;
    bool prepared = false;
};
