#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** A CLAP plug-in file hosted as the framework's hosting classes host the
    other formats: a processor whose processBlock calls the plug-in's
    process() on the buffer in place, with no events. Only what timing needs:
    stereo, activated at the prepared rate and block size.
*/
class ClapProcessor : public juce::AudioProcessor
{
public:
    /** The first plug-in of the file, or null where it cannot be loaded. */
    static std::unique_ptr<ClapProcessor> load (const juce::String& file);
    ~ClapProcessor() override;

    const juce::String getName() const override
    {
        return "CLAP";
    }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override
    {
        return 0.0;
    }
    bool acceptsMidi() const override
    {
        return false;
    }
    bool producesMidi() const override
    {
        return false;
    }
    juce::AudioProcessorEditor* createEditor() override
    {
        return nullptr;
    }
    bool hasEditor() const override
    {
        return false;
    }
    int getNumPrograms() override
    {
        return 1;
    }
    int getCurrentProgram() override
    {
        return 0;
    }
    void setCurrentProgram (int) override
    {
    }
    const juce::String getProgramName (int) override
    {
        return {};
    }
    void changeProgramName (int, const juce::String&) override
    {
    }
    void getStateInformation (juce::MemoryBlock&) override
    {
    }
    void setStateInformation (const void*, int) override
    {
    }

private:
    struct Plugin;
    explicit ClapProcessor (std::unique_ptr<Plugin>);

    std::unique_ptr<Plugin> plugin;
};
