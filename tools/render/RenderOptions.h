#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** What one run of wendle-render is asked to do, read from its command line. */
class RenderOptions
{
public:
    static constexpr double defaultTailSeconds = 2.0;
    static constexpr double maximumTailSeconds = 3600.0;
    static constexpr int defaultBlockSize = 512;
    static constexpr int maximumBlockSize = 65536;

    /** A "--set ID=VALUE" as typed; the processor's parameters judge it later. */
    struct Setting
    {
        juce::String id;
        juce::String valueText;
    };

    /** Reads the arguments that follow the program name into the options.
        Relative paths are resolved against the working directory. A failed
        result names the first problem in one line; "--help" and "--version"
        end the reading, so nothing after them is checked.
    */
    static juce::Result parse (const juce::StringArray& arguments, RenderOptions& options);

    /** The text that "--help" prints, listing the processor's parameters. */
    static juce::String getUsage (juce::AudioProcessor& processor);

    juce::File inputFile;
    juce::File outputFile;

    /** Factory preset 1 ... 10, or 0 for none. */
    int presetNumber = 0;

    /** A preset file to load, or the default File for none. */
    juce::File presetFile;

    /** Applied in order, after the preset; a later one for the same ID wins. */
    std::vector<Setting> settings;

    /** Turns the "Analog" soft clip of the output off. */
    bool digital = false;

    double tailSeconds = defaultTailSeconds;
    int blockSize = defaultBlockSize;

    /** The output's bits per sample, or 0 to keep the input's. */
    int bitDepth = 0;

    bool showHelp = false;
    bool showVersion = false;
};
