#include "ThreadSanitizerBuild.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
const char* const jackd = "/usr/bin/jackd";

/** A JACK server of the test's own on the dummy backend, under a name no
    other server on the machine has; stopped when it goes.
*/
class DummyJackServer
{
public:
    explicit DummyJackServer (const std::string& name)
    {
        const std::string nameArgument = "--name=" + name;
        const char* const arguments[] = {
            jackd, nameArgument.c_str(), "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256", nullptr
        };
        if (posix_spawn (&pid, jackd, nullptr, nullptr, const_cast<char* const*> (arguments), environ) != 0)
            pid = -1;
    }

    ~DummyJackServer()
    {
        if (pid <= 0)
            return;
        kill (pid, SIGTERM);
        int status = 0;
        waitpid (pid, &status, 0);
    }

    bool isRunning() const
    {
        int status = 0;
        return pid > 0 && waitpid (pid, &status, WNOHANG) == 0;
    }

private:
    pid_t pid = -1;
};

/** The audio systems the Standalone app offers, as its device manager builds them. */
struct AudioSystems
{
    AudioSystems()
    {
        juce::AudioDeviceManager manager;
        manager.createAudioDeviceTypes (types);
    }

    juce::AudioIODeviceType* find (const juce::String& name) const
    {
        for (auto* type : types)
            if (type->getTypeName() == name)
                return type;
        return nullptr;
    }

    juce::OwnedArray<juce::AudioIODeviceType> types;
};

/** Sets JACK_DEFAULT_SERVER for a test and restores it after. */
class ServerName
{
public:
    ServerName() : name ("wendle-test-" + std::to_string (getpid()))
    {
        if (const char* old = std::getenv ("JACK_DEFAULT_SERVER"))
            previous = old;
        setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
    }

    ~ServerName()
    {
        if (previous.empty())
            unsetenv ("JACK_DEFAULT_SERVER");
        else
            setenv ("JACK_DEFAULT_SERVER", previous.c_str(), 1);
    }

    const std::string name;

private:
    std::string previous;
};
} // namespace

TEST (StandaloneJack, OffersJackWithTheServersDevice)
{
    if (access (jackd, X_OK) != 0)
        GTEST_SKIP() << jackd << " is missing (Debian's jackd2)";
    // libjack's client, which is not instrumented, stops the process under ThreadSanitizer.
    if (threadSanitizerBuild)
        GTEST_SKIP() << "libjack's client cannot run under ThreadSanitizer";

    const ServerName serverName;
    const DummyJackServer server (serverName.name);

    // The server takes a moment to come up; the app's scan finds it once it has.
    juce::StringArray inputs, outputs;
    for (int attempt = 0; attempt < 100 && outputs.isEmpty() && server.isRunning(); ++attempt)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        const AudioSystems systems;
        auto* jack = systems.find ("JACK");
        ASSERT_NE (jack, nullptr) << "the app offers no JACK";
        jack->scanForDevices();
        inputs = jack->getDeviceNames (true);
        outputs = jack->getDeviceNames (false);
    }
    ASSERT_TRUE (server.isRunning()) << "jackd stopped";
    EXPECT_FALSE (outputs.isEmpty()) << "no JACK device found on the running server";
    EXPECT_FALSE (inputs.isEmpty());

    // The device opens and runs a callback at the server's rate and period.
    const AudioSystems systems;
    auto* jack = systems.find ("JACK");
    jack->scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device (
        jack->createDevice (jack->getDeviceNames (false)[0], jack->getDeviceNames (true)[0]));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->open (juce::BigInteger (3), juce::BigInteger (3), 48000.0, 256), juce::String());
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    device->close();
}

TEST (StandaloneJack, WithoutAServerJackIsOfferedEmptyAndAlsaStays)
{
    const ServerName serverName;
    const AudioSystems systems;
    auto* jack = systems.find ("JACK");
    ASSERT_NE (jack, nullptr);
    jack->scanForDevices();
    EXPECT_TRUE (jack->getDeviceNames (false).isEmpty());
    EXPECT_NE (systems.find ("ALSA"), nullptr);
}
