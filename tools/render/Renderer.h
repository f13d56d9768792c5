#pragma once

#include "processor/WendleAudioProcessor.h"
#include "render/ParameterAssignment.h"
#include "render/RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <vector>

/** Runs an audio file through a WendleAudioProcessor offline, as a host would
    play it, and writes the result.
*/
class Renderer
{
public:
    /** Receives the share of the output written so far, 0 ... 1; returning
        false stops the render, which then fails.
    */
    using ProgressCallback = std::function<bool (double proportionDone)>;

    static constexpr double minimumSampleRate = 22050.0;
    static constexpr double maximumSampleRate = 192000.0;

    explicit Renderer (const RenderOptions& optionsToUse);

    /** Reads the options' parameter settings against the processor. Mistakes
        in them are mistakes of the command line, found before any file is
        opened.
    */
    juce::Result checkSettings();

    /** Renders the input file into the output file: the preset, the settings,
        the input and then the tail, in blocks of the chosen size. The output
        is written to a hidden temporary file beside it and moved into place
        once complete, so a failed render leaves nothing behind. A failed
        result names the problem in one line.
    */
    juce::Result render (const ProgressCallback& progress = nullptr);

private:
    juce::Result openInput (std::unique_ptr<juce::AudioFormatReader>& reader);
    juce::Result
    chooseOutputFormat (const juce::AudioFormatReader& reader, juce::AudioFormat*& format, int& bitsPerSample);

    /** Loads the preset and the settings, then prepares the processor for the
        input's layout and rate with its smoothers settled.
    */
    juce::Result configureProcessor (int numChannels, double sampleRate);

    juce::Result writeOutput (juce::AudioFormatReader& reader,
                              juce::AudioFormat& format,
                              int bitsPerSample,
                              const ProgressCallback& progress);

    RenderOptions options;
    WendleAudioProcessor processor;
    std::vector<ParameterAssignment> assignments;
    juce::AudioFormatManager formats;
};
