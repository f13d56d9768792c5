#pragma once

#include "processor/WendleAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** One plug-in instance as a plain C plug-in interface (LV2, CLAP) sees it: the
    processor with its parameters in plain values (the units the knobs show),
    audio in separate input and output buffers, and the host state blob.

    A host's values are treated as untrusted: non-finite values are refused,
    others clamped to the range, and a choice or switch takes the nearest whole
    value. Changes that do not come from the host (the editor's knobs, its
    preset menu and preset files) are reported through onParameterChanged and
    onGesture, on the message thread, so the wrapper can pass them on.
*/
class FormatBridge : private juce::AudioProcessorListener
{
public:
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

    FormatBridge();
    ~FormatBridge() override;

    int getNumParameters() const
    {
        return (int) infos.size();
    }
    const ParameterInfo& getParameterInfo (int index) const
    {
        return infos[(size_t) index];
    }

    /** The index of a parameter ID, or -1. */
    int indexOf (const juce::String& parameterId) const;

    /** The value a parameter runs at, in plain units. Any thread. */
    float getValue (int index) const;

    /** A host's value made safe: clamped, rounded for choices and switches,
        or nothing for a value that is not finite.
    */
    std::optional<float> sanitise (int index, double hostValue) const;

    /** Whether setValueFromHost would change the parameter: the value is
        accepted and differs from the one in force. Safe on the audio thread.
    */
    bool changesValue (int index, double hostValue) const;

    /** Sets a parameter to a host's value, without reporting it back. Safe on
        the audio thread. Returns false when the value was refused.
    */
    bool setValueFromHost (int index, double hostValue);

    /** The plug-in's own text for a value ("3.00", "Triangle", "On"). */
    juce::String getText (int index, float value) const;

    /** The value for a text the plug-in shows, or nothing when it means none. */
    std::optional<float> getValueForText (int index, const juce::String& text) const;

    /** Mono (1) or stereo (2); returns false for any other count. Not while processing. */
    bool setChannelCount (int numChannels);
    int getChannelCount() const
    {
        return channelCount;
    }

    void prepare (double sampleRate, int maximumBlockSize);

    /** Processes numSamples frames from the inputs into the outputs, which may
        be the same buffers. Real-time safe; nothing happens before prepare().
    */
    void process (const float* const* inputs, float* const* outputs, int numSamples);

    /** The host state blob, as every format keeps it. */
    juce::MemoryBlock getState();

    /** Restores a host state blob. A blob that is not a saved state is refused,
        leaving the state as it was, and false is returned.
    */
    bool setState (const void* data, size_t sizeInBytes);

    /** Loads a factory preset (1 ... 10); others are refused. Reported like an edit. */
    bool loadFactoryPreset (int presetNumber);

    WendleAudioProcessor& getProcessor()
    {
        return *processor;
    }

    /** A parameter changed other than by the host: its index and plain value. */
    std::function<void (int index, float value)> onParameterChanged;

    /** The user started (true) or ended (false) a gesture on a parameter. */
    std::function<void (int index, bool starting)> onGesture;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float normalisedValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
    {
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    /** Whether a change seen now is the user's, to be reported to the host. */
    bool isUserChange() const;

    juce::RangedAudioParameter& parameter (int index) const
    {
        return *parameters[(size_t) index];
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<WendleAudioProcessor> processor;
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<ParameterInfo> infos;

    juce::MidiBuffer noMidi;
    int channelCount = 2;
    bool prepared = false;

    /** Set on the message thread while it applies what the host sent. */
    bool applyingHostChange = false;
};
