#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>

// Defined by the framework's standalone wrapper: creates its application object.
juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
constexpr const char* helpText = "Usage: Wendle [OPTION]\n"
                                 "Run the Wendle stereo chorus as an application of its own: the audio input\n"
                                 "plays through the effect to the audio output, set in the plug-in's window.\n"
                                 "\n"
                                 "  --help     display this help and exit\n"
                                 "  --version  output version information and exit\n"
                                 "\n"
                                 "The Options menu at the top of the window chooses the audio and MIDI devices\n"
                                 "and saves, loads or resets the effect's state. The input starts muted, so\n"
                                 "that no feedback loop howls through speakers and microphone; the switch\n"
                                 "\"Mute audio input\" in the audio settings unmutes it. The devices, the mute\n"
                                 "switch and the effect's last state are kept in ~/.config/Wendle.settings.\n";

bool hasArgument (int argc, char* argv[], const char* argument)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], argument) == 0)
            return true;

    return false;
}
} // namespace

// The Standalone app's entry point. --help and --version are answered on the
// terminal before the framework starts, so they open no window and need no
// display (the manual page is made from them at build time); anything else
// starts the framework's standalone application as usual.
int main (int argc, char* argv[])
{
    if (hasArgument (argc, argv, "--help"))
    {
        std::cout << helpText;
        return 0;
    }

    if (hasArgument (argc, argv, "--version"))
    {
        std::cout << JucePlugin_Name " " JucePlugin_VersionString "\n";
        return 0;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
