// Soak: ten minutes of full-scale noise through one instance at 100 % feedback,
// every waveshape in turn, then silence. Prints the memory in use before and
// after, the cost per frame of each part and whether every output sample was
// finite; exits non-zero if one was not.
//
//   WendleSoak [--minutes N]     N minutes of noise instead of ten

#include "ProcessorTestHelpers.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

/** The waveshape moves on every ten seconds, so each shape runs many times. */
constexpr double secondsPerShape = 10.0;
constexpr double silenceSeconds = 120.0;

/** Resident memory of this process in bytes, from /proc. */
double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, residentPages = 0;
    statm >> pages >> residentPages;
    return (double) residentPages * (double) sysconf (_SC_PAGESIZE);
}

struct Part
{
    double nanosecondsPerFrame = 0.0;
    juce::int64 nonFiniteSamples = 0;
    float peak = 0.0f;
};

/** Runs the processor over the given number of frames, each block copied from
    the source (wrapping around), and times only the processing. Every part
    goes through the waveshapes alike, since they differ in cost.
*/
Part run (WendleAudioProcessor& processor, const juce::AudioBuffer<float>& source, juce::int64 numFrames)
{
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    Part part;
    std::chrono::nanoseconds processing { 0 };
    const auto framesPerShape = (juce::int64) (secondsPerShape * sampleRate);
    int sourcePosition = 0;

    for (juce::int64 frame = 0; frame < numFrames; frame += blockSize)
    {
        if (frame % framesPerShape < blockSize)
            setParameter (processor, "waveshape", (float) ((frame / framesPerShape) % 3));

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.copyFrom (channel, 0, source, channel, sourcePosition, blockSize);
        sourcePosition = (sourcePosition + blockSize) % source.getNumSamples();

        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        processing += std::chrono::steady_clock::now() - start;

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = buffer.getSample (channel, i);
                if (!std::isfinite (sample))
                    ++part.nonFiniteSamples;
                else
                    part.peak = juce::jmax (part.peak, std::abs (sample));
            }
    }

    part.nanosecondsPerFrame = (double) processing.count() / (double) numFrames;
    return part;
}
} // namespace

int main (int argc, char** argv)
{
    double minutes = 10.0;
    if (argc == 3 && juce::String (argv[1]) == "--minutes")
        minutes = juce::String (argv[2]).getDoubleValue();
    if (argc != 1 && !(argc == 3 && minutes > 0.0))
    {
        std::fprintf (stderr, "usage: WendleSoak [--minutes N]\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    WendleAudioProcessor processor;
    prepareProcessor (processor, numChannels, sampleRate, blockSize);

    // Everything that can make the voices and the sheen stage work hardest.
    setParameter (processor, "mix", 100.0f);
    setParameter (processor, "feed", 100.0f);
    setParameter (processor, "depth", 10.0f);
    setParameter (processor, "freq", 2.0f);
    setParameter (processor, "lfomix", 50.0f);
    setParameter (processor, "phase", 90.0f);
    setParameter (processor, "time", 2.0f);
    setParameter (processor, "sheen", 1.0f);

    // Ten seconds of full-scale white noise, repeated; and silence.
    juce::Random random (1);
    juce::AudioBuffer<float> noise (numChannels, (int) (10.0 * sampleRate) / blockSize * blockSize);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (channel, i, 2.0f * random.nextFloat() - 1.0f);
    juce::AudioBuffer<float> silence (numChannels, blockSize);
    silence.clear();

    // One block first, so that anything allocated on first use is in place.
    run (processor, silence, blockSize);
    const auto memoryAtStart = residentBytes();

    const auto signalFrames = (juce::int64) (minutes * 60.0 * sampleRate);
    const auto silenceFrames = (juce::int64) (silenceSeconds * sampleRate);

    const auto signal = run (processor, noise, signalFrames);
    const auto silent = run (processor, silence, silenceFrames);

    // With feedback at 100 % the voices keep what they hold; with it off
    // everything decays towards zero, where denormal numbers would appear.
    setParameter (processor, "feed", 0.0f);
    const auto decayed = run (processor, silence, silenceFrames);

    const auto memoryAtEnd = residentBytes();
    const auto nonFinite = signal.nonFiniteSamples + silent.nonFiniteSamples + decayed.nonFiniteSamples;
    const auto peak = juce::jmax (signal.peak, silent.peak, decayed.peak);
    constexpr double megabyte = 1024.0 * 1024.0;

    std::printf (
        "Soak: %.4g min of full-scale noise at 100 %% feedback, sheen on, then %.0f s of silence, then %.0f s\n"
        "      of silence with feedback off; the waveshape changes every %.0f s throughout (stereo, %.0f Hz,\n"
        "      %d-sample blocks)\n",
        minutes,
        silenceSeconds,
        silenceSeconds,
        secondsPerShape,
        sampleRate,
        blockSize);
    std::printf (
        "memory (resident): %.1f MiB at start, %.1f MiB at end\n", memoryAtStart / megabyte, memoryAtEnd / megabyte);
    std::printf ("cost per frame: noise %.1f ns, silence %.1f ns (ratio %.3f), silence with feedback off %.1f ns "
                 "(ratio %.3f)\n",
                 signal.nanosecondsPerFrame,
                 silent.nanosecondsPerFrame,
                 silent.nanosecondsPerFrame / signal.nanosecondsPerFrame,
                 decayed.nanosecondsPerFrame,
                 decayed.nanosecondsPerFrame / signal.nanosecondsPerFrame);
    std::printf ("output: %lld non-finite samples, peak %.4f\n", (long long) nonFinite, (double) peak);

    return nonFinite == 0 ? 0 : 1;
}
