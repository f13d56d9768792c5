/*
 * Drives one run of the renderer from the command line. It parses the arguments, answers --version
 * before the framework is started and --help after, and checks the --set values before any file is
 * opened. It then renders with a progress bar and maps each outcome to an exit code.
 */
#include "render/ProgressBar.h"
#include "render/RenderOptions.h"
#include "render/Renderer.h"

#include <csignal>
#include <iostream>

#if JUCE_WINDOWS
#include <io.h>
#define WENDLE_ISATTY(stream) _isatty (_fileno (stream))
#else
#include <unistd.h>
#define WENDLE_ISATTY(stream) isatty (fileno (stream))
#endif

namespace
{
enum ExitCode
{
    success = 0,
    fileError = 1,
    usageError = 2,
    interruptedByUser = 130
};

// Written only by the signal handler and polled by the progress callback, hence volatile
// sig_atomic_t.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt (int)
{
    interrupted = 1;
}

int reportFailure (const juce::Result& result, int exitCode)
{
    std::cerr << "wendle-render: " << result.getErrorMessage() << std::endl;
    return exitCode;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions options;
    if (const auto parsed = RenderOptions::parse (arguments, options); parsed.failed())
        return reportFailure (parsed, usageError);

    if (options.showVersion)
    {
        std::cout << "wendle-render " << WENDLE_VERSION << std::endl;
        return success;
    }

    // The processor's parameter state needs the framework's message thread.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    Renderer renderer (options);

    if (options.showHelp)
    {
        // A separate processor serves only to list its parameters in the help text.
        WendleAudioProcessor processor;
        std::cout << RenderOptions::getUsage (processor);
        return success;
    }

    if (const auto checked = renderer.checkSettings(); checked.failed())
        return reportFailure (checked, usageError);

    // Ctrl-C stops between blocks, so the temporary file is removed on the way out.
    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);

    ProgressBar progressBar (std::cerr, WENDLE_ISATTY (stderr) != 0);
    const auto rendered = renderer.render (
        [&progressBar] (double proportionDone)
        {
            progressBar.update (proportionDone);
            // Returning false stops the render after the current block. The exit code comes from
            // this flag, not from the failure's message.
            return interrupted == 0;
        });
    // Called before any error is printed, so the message starts on a fresh line rather than after
    // the bar.
    progressBar.finish();

    if (rendered.failed())
        return reportFailure (rendered, interrupted != 0 ? interruptedByUser : fileError);

    return success;
}
