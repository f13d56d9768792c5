#pragma once

#include "dsp/ChorusEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

/** The Wendle stereo chorus: two swept delay voices per channel blended with
    the dry signal, trimmed, optionally soft-clipped ("Analog") and brightened
    ("Sheen"), with output levels for the editor's meters.
*/
class WendleAudioProcessor : public juce::AudioProcessor
{
public:
    WendleAudioProcessor();
    ~WendleAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    /** Processes a block at the given values instead of the parameters' own,
        for wrappers that keep the values the engine runs at themselves;
        processBlock is this at the parameters' values. Audio thread.
    */
    void processBlockAt (juce::AudioBuffer<float>& buffer, const ChorusEngine::Parameters& blockParameters);

    /** The same for channels the caller holds: numSamples frames of each,
        processed in place.
    */
    void processBlockAt (float* const* channels,
                         int numChannels,
                         int numSamples,
                         const ChorusEngine::Parameters& blockParameters);

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Replaces the state with factory preset 1 ... 10 and remembers the number
        (any number, also one outside 1 ... 10, which loads nothing). Message thread.
    */
    void loadFactoryPreset (int presetNumber);

    /** Linear peak levels of the output, channel 0 and channel 1, for the meters. */
    std::atomic<float> meterLevelLeft { 0.0f };
    std::atomic<float> meterLevelRight { 0.0f };

    /** Where a voice lane's sweep stands after the last processed block:
        lanes 0 and 1 are channel 0's voices, 2 and 3 channel 1's. Audio
        thread, between blocks; real-time safe.
    */
    VoiceSweep getVoiceSweep (int lane) const noexcept
    {
        return engine.getVoiceSweep (lane);
    }

    /** The factory preset number last passed to loadFactoryPreset. Message thread only. */
    int currentPresetId = 1;

    /** Switches the "Analog" soft clip of the output; written by the editor. */
    std::atomic<bool> softClipEnabled { true };

    /** Clears the delay lines, oscillators, ramps and meters, so that the next
        block sounds as a new instance's prepared and set alike would. Unlike a
        new preparation, every smoothed setting glides from its starting value
        again. Real-time safe: no allocation, lock or system call; call it
        between blocks, never during one.
    */
    void resetProcessing() noexcept;

private:
    /** The voices, trim, soft clip, exciter and meter envelopes. */
    ChorusEngine engine;

public:
    juce::AudioProcessorValueTreeState parameters;

private:
    std::atomic<float>* mixValue = nullptr;
    std::atomic<float>* timeValue = nullptr;
    std::atomic<float>* feedValue = nullptr;
    std::atomic<float>* depthValue = nullptr;
    std::atomic<float>* freqValue = nullptr;
    std::atomic<float>* phaseValue = nullptr;
    std::atomic<float>* lfomixValue = nullptr;
    std::atomic<float>* waveshapeValue = nullptr;
    std::atomic<float>* trimValue = nullptr;
    std::atomic<float>* onoffValue = nullptr;
    std::atomic<float>* sheenValue = nullptr;

    /** Largest block the last preparation sized the mixer for; longer host
        blocks are processed in chunks of this size.
    */
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WendleAudioProcessor)
};
