#pragma once

#include "ProcessorTestHelpers.h"

#include <atomic>
#include <cmath>
#include <thread>

/** Plays the part of a host's audio thread: processes stereo blocks of a test
    signal through a prepared processor until destroyed, counting the blocks
    and noting any output sample that is not finite.
*/
class BackgroundAudio
{
public:
    BackgroundAudio (WendleAudioProcessor& processor, double sampleRate, int blockSize) :
        thread ([this, &processor, sampleRate, blockSize] { run (processor, sampleRate, blockSize); })
    {
    }

    ~BackgroundAudio()
    {
        stop();
    }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    int blocksProcessed() const
    {
        return blocks.load();
    }

    bool allOutputFinite() const
    {
        return allFinite.load();
    }

private:
    void run (WendleAudioProcessor& processor, double sampleRate, int blockSize)
    {
        const auto signal = testSignal (blockSize, sampleRate);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (!stopping)
        {
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, signal.data(), blockSize);

            processor.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    if (!std::isfinite (buffer.getSample (channel, i)))
                        allFinite = false;

            ++blocks;
        }
    }

    std::atomic<bool> stopping { false };
    std::atomic<bool> allFinite { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
