#include <juce_events/juce_events.h>

#include <cstring>
#include <dlfcn.h>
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

/** Where no JACK server runs, libjack says so on the terminal each time the
    app looks for one, although the app then runs on ALSA as it should. Its
    messages are dropped; the framework installs a handler of its own for
    errors once it has connected to a server. The library stays loaded for
    the framework, which opens the same one.
*/
void quietenJack()
{
    auto* jack = dlopen ("libjack.so.0", RTLD_LAZY);
    if (jack == nullptr)
        return;

    using SetHandler = void (*) (void (*) (const char*));
    for (const auto* name : { "jack_set_error_function", "jack_set_info_function" })
        if (auto set = reinterpret_cast<SetHandler> (dlsym (jack, name)))
            set ([] (const char*) {});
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

    quietenJack();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
