// A small VST3 host for testing the plug-in's binaries as a host loads them:
// the Windows build under Wine, and the same source built for Linux, so that
// the two builds' answers can be compared. It runs the commands of a file,
// one a line, and prints a report of tab-separated lines:
//
//   Vst3WineHost PLUGIN-BINARY COMMAND-FILE
//
//   describe                       class ...; parameter ID TITLE STEPS DEFAULT TEXT(0) TEXT(1) TEXT(DEFAULT)
//   render IN OUT [ID=VALUE ...]   renders raw stereo 32-bit float frames (interleaved) at 48 kHz in
//                                  blocks of 512, with the parameters set (normalised) first
//   state OUT [ID=VALUE ...]       the component's state after setting the parameters
//   restore IN OUT                 a new instance restores the state IN; its own state goes to OUT
//   damaged IN [ID=VALUE ...]      an instance so set is handed the state IN: answer, whether its
//                                  state stayed the same, whether it still plays
//   editor OUT                     the editor's pixels as PPM (Windows only)
//
// Paths are as the host's platform reads them.
#include "HostApplication.h"
#include "PluginInstance.h"
#include "PluginModule.h"

#ifdef _WIN32
#include "EditorCapture.h"

#include <objbase.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
// Every instance runs at these values; 48000 / 512 gives 93 whole blocks, so the damaged check
// plays 47616 frames, just under a second.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Setting
{
    Vst::ParamID id;
    double value;
};

// A missing or unreadable file gives an empty vector rather than an error, so callers see zero
// frames or an empty state.
std::vector<char> readFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    return std::vector<char> ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
}

// True only when the file opened and the write left the stream good.
bool writeFile (const std::string& path, const void* data, size_t size)
{
    std::ofstream file (path, std::ios::binary);
    file.write (static_cast<const char*> (data), (std::streamsize) size);
    return (bool) file;
}

// Each of the 16 bytes becomes two upper-case hex digits, high nibble first, giving 32 characters;
// a byte 0x3A gives "3A".
std::string hex (const TUID id)
{
    static const char* digits = "0123456789ABCDEF";
    std::string result;
    for (int i = 0; i < 16; ++i)
    {
        result += digits[((unsigned char) id[i]) >> 4];
        result += digits[((unsigned char) id[i]) & 15];
    }
    return result;
}

// Holds the loaded module and the host context for the whole command file; findEffect must succeed
// before instance() is called, because instance() dereferences the factory and uses effectId.
class Host
{
public:
    explicit Host (const std::string& pluginPath) : module (pluginPath)
    {
    }

    bool findEffect()
    {
        auto* factory = module.factory();
        if (factory == nullptr)
        {
            std::cout << "error\t" << module.error() << "\n";
            return false;
        }
        // Every readable class is printed, effect or not; classes whose info cannot be read are
        // skipped without a line.
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) != kResultOk)
                continue;
            std::cout << "class\t" << info.category << "\t" << info.name << "\t" << hex (info.cid) << "\n";
            // When several classes are audio effects, the last one listed is the one used.
            if (std::string (info.category) == kVstAudioEffectClass)
            {
                std::memcpy (effectId, info.cid, sizeof (TUID));
                foundEffect = true;
            }
        }
        if (!foundEffect)
            std::cout << "error\tno audio effect class\n";
        return foundEffect;
    }

    // Each command gets a fresh instance, so no command's settings or state carry over to the
    // next; on failure the error is printed and nullptr returned.
    std::unique_ptr<PluginInstance> instance()
    {
        auto result = std::make_unique<PluginInstance> (*module.factory(), effectId, &application);
        if (!result->error().empty())
        {
            std::cout << "error\t" << result->error() << "\n";
            return nullptr;
        }
        return result;
    }

    bool describe()
    {
        const auto plugin = instance();
        if (plugin == nullptr)
            return false;
        for (const auto& info : plugin->parameters())
        {
            // One tab-separated line per parameter: ID, title, step count, default, the
            // controller's text at 0, at 1 and at the default, then units and flags.
            std::cout << "parameter\t" << info.id << "\t" << PluginInstance::toUtf8 (info.title) << "\t"
                      << info.stepCount << "\t" << info.defaultNormalizedValue << "\t" << plugin->text (info.id, 0.0)
                      << "\t" << plugin->text (info.id, 1.0) << "\t"
                      << plugin->text (info.id, info.defaultNormalizedValue) << "\t"
                      << PluginInstance::toUtf8 (info.units) << "\t" << info.flags << "\n";
        }
        return true;
    }

    /** The steps a render takes before the audio, as the renderer does: the
        settings reach the processor with one silent block, and a second
        preparation starts the sound at them with clear delay lines.
    */
    std::unique_ptr<PluginInstance> preparedInstance (const std::vector<Setting>& settings)
    {
        // The processor is started before the settings, so that the silent block can carry them to
        // it.
        auto plugin = instance();
        if (plugin == nullptr || !plugin->start (sampleRate, blockSize))
            return nullptr;
        for (const auto& setting : settings)
            plugin->setValue (setting.id, setting.value);
        // The order matters: setValue only queues the changes, the silent block delivers them to
        // the processor, and restart then prepares it anew at those values.
        if (!processSilence (*plugin) || !plugin->restart())
            return nullptr;
        return plugin;
    }

    bool render (const std::string& inputPath, const std::string& outputPath, const std::vector<Setting>& settings)
    {
        const auto bytes = readFile (inputPath);
        // Only whole interleaved stereo pairs count; 4100 bytes give 512 frames (4096 bytes) and
        // the last 4 bytes are ignored.
        const size_t frames = bytes.size() / (2 * sizeof (float));
        std::vector<float> interleaved (frames * 2);
        // The bytes are taken as floats in the machine's byte order; an empty file gives zero
        // frames and an empty output file.
        std::memcpy (interleaved.data(), bytes.data(), interleaved.size() * sizeof (float));

        const auto plugin = preparedInstance (settings);
        if (plugin == nullptr)
            return false;

        std::vector<float> inLeft (blockSize), inRight (blockSize), outLeft (blockSize), outRight (blockSize);
        float* input[] = { inLeft.data(), inRight.data() };
        float* output[] = { outLeft.data(), outRight.data() };
        std::vector<float> rendered (frames * 2);
        // The last block may be short: 1000 frames give blocks of 512 and 488, and only length
        // samples of each buffer are filled and read back.
        for (size_t start = 0; start < frames; start += blockSize)
        {
            const size_t length = std::min ((size_t) blockSize, frames - start);
            for (size_t i = 0; i < length; ++i)
            {
                inLeft[i] = interleaved[(start + i) * 2];
                inRight[i] = interleaved[(start + i) * 2 + 1];
            }
            // A failed block abandons the render without writing the output.
            if (!plugin->process (input, output, (int) length))
                return false;
            for (size_t i = 0; i < length; ++i)
            {
                rendered[(start + i) * 2] = outLeft[i];
                rendered[(start + i) * 2 + 1] = outRight[i];
            }
        }
        plugin->stop();
        std::cout << "render\t" << outputPath << "\t" << frames << "\n";
        return writeFile (outputPath, rendered.data(), rendered.size() * sizeof (float));
    }

    // The size is printed even when the state is empty; an empty state counts as failure and no
    // file is written.
    bool state (const std::string& outputPath, const std::vector<Setting>& settings)
    {
        const auto plugin = preparedInstance (settings);
        if (plugin == nullptr)
            return false;
        const auto bytes = plugin->state();
        plugin->stop();
        std::cout << "state\t" << outputPath << "\t" << bytes.size() << "\n";
        return !bytes.empty() && writeFile (outputPath, bytes.data(), bytes.size());
    }

    // The instance is never started, so the state is restored before any processing, and the
    // output file is written even when setState refused the bytes.
    bool restore (const std::string& inputPath, const std::string& outputPath)
    {
        const auto plugin = instance();
        if (plugin == nullptr)
            return false;
        const auto result = plugin->setState (readFile (inputPath));
        const auto bytes = plugin->state();
        // After the result code comes one line per parameter with the controller's value after the
        // restore and its text at that value.
        std::cout << "restore\t" << outputPath << "\t" << result << "\n";
        for (const auto& info : plugin->parameters())
            std::cout << "restored\t" << info.id << "\t" << plugin->value (info.id) << "\t"
                      << plugin->text (info.id, plugin->value (info.id)) << "\n";
        return writeFile (outputPath, bytes.data(), bytes.size());
    }

    // Compares the instance's state before and after it is handed the bytes, then checks that it
    // still processes audio; "changed" means it did not keep its own state.
    bool damaged (const std::string& inputPath, const std::vector<Setting>& settings)
    {
        const auto plugin = preparedInstance (settings);
        if (plugin == nullptr)
            return false;
        const auto before = plugin->state();
        const auto result = plugin->setState (readFile (inputPath));
        const auto after = plugin->state();

        // A second's sine through the instance afterwards.
        std::vector<float> left (blockSize), right (blockSize);
        float* channels[] = { left.data(), right.data() };
        bool finite = true;
        double phase = 0.0;
        // A 440 Hz sine at amplitude 0.5 whose phase advances by 2π·440/48000, about 0.0576
        // radians per sample, and carries on across blocks; the buffers are processed in place.
        for (int block = 0; block < (int) sampleRate / blockSize; ++block)
        {
            for (int i = 0; i < blockSize; ++i, phase += 2.0 * 3.141592653589793 * 440.0 / sampleRate)
                left[(size_t) i] = right[(size_t) i] = 0.5f * (float) std::sin (phase);
            // A failed call marks the instance broken but the loop goes on, so every block is
            // tried; each output sample is then checked for NaN or infinity.
            finite = plugin->process (channels, channels, blockSize) && finite;
            for (int i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]);
        }
        plugin->stop();
        // This command always succeeds: the report line carries the outcome, even when the
        // instance no longer plays.
        std::cout << "damaged\t" << inputPath << "\t" << result << "\t" << (before == after ? "unchanged" : "changed")
                  << "\t" << (finite ? "plays" : "broken") << "\n";
        return true;
    }

#ifdef _WIN32
    bool editor (const std::string& outputPath)
    {
        const auto plugin = instance();
        if (plugin == nullptr)
            return false;
        const auto line = EditorCapture (*plugin->controller()).capture (outputPath, 3000);
        std::cout << line << "\n";
        // The capture's own report line decides success: it counts only when it begins with
        // "editor" and a tab.
        return line.rfind ("editor\t", 0) == 0;
    }
#endif

private:
    // One block of zeros, processed in place, used to deliver queued parameter changes.
    bool processSilence (PluginInstance& plugin)
    {
        std::vector<float> left (blockSize), right (blockSize);
        float* channels[] = { left.data(), right.data() };
        return plugin.process (channels, channels, blockSize);
    }

    PluginModule module;
    HostApplication application;
    TUID effectId {};
    bool foundEffect = false;
};

// Words without "=" are ignored; "3=0.25" sets parameter ID 3 to the normalised value 0.25.
std::vector<Setting> parseSettings (std::istringstream& words)
{
    std::vector<Setting> settings;
    std::string word;
    while (words >> word)
    {
        const auto equals = word.find ('=');
        if (equals != std::string::npos)
            settings.push_back (
                { (Vst::ParamID) std::stoul (word.substr (0, equals)), std::stod (word.substr (equals + 1)) });
    }
    return settings;
}

// The first word picks the command; missing path words leave first or second empty, and the
// command then uses that empty text as a path.
bool runCommand (Host& host, const std::string& line)
{
    std::istringstream words (line);
    std::string command, first, second;
    words >> command;
    if (command == "describe")
        return host.describe();
    if (command == "render")
    {
        words >> first >> second;
        return host.render (first, second, parseSettings (words));
    }
    if (command == "state")
    {
        words >> first;
        return host.state (first, parseSettings (words));
    }
    if (command == "restore")
    {
        words >> first >> second;
        return host.restore (first, second);
    }
    if (command == "damaged")
    {
        words >> first;
        return host.damaged (first, parseSettings (words));
    }
#ifdef _WIN32
    if (command == "editor")
    {
        words >> first;
        return host.editor (first);
    }
#endif
    // Unknown commands, and editor on builds other than Windows, print an error and fail the line.
    std::cout << "error\tunknown command " << command << "\n";
    return false;
}
} // namespace

// Exits with 2 on wrong usage, 1 when no effect class is found or any command fails, and 0
// otherwise.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " PLUGIN-BINARY COMMAND-FILE\n";
        return 2;
    }
#ifdef _WIN32
    // OLE is initialised for the whole run on Windows, before any plug-in is loaded.
    OleInitialize (nullptr);
#endif
    // Seventeen significant digits let every double read back to the same value, so the two
    // builds' numbers can be compared exactly.
    std::cout.precision (17);

    int status = 0;
    {
        // The inner scope ends the host, releasing the factory and unloading the module, before
        // "done" is printed and OLE is uninitialised.
        Host host (argv[1]);
        // Without an effect class the program returns at once, printing no "done".
        if (!host.findEffect())
            return 1;

        std::ifstream commands (argv[2]);
        std::string line;
        while (std::getline (commands, line))
        {
            if (line.empty())
                continue;
            // A failing command prints "failed" with its line and sets the status, but the
            // commands after it still run.
            if (!runCommand (host, line))
            {
                std::cout << "failed\t" << line << "\n";
                status = 1;
            }
            // Flushed after each command, so the report so far survives if a later command crashes
            // the process.
            std::cout.flush();
        }
    }
    std::cout << "done\n";
#ifdef _WIN32
    OleUninitialize();
#endif
    return status;
}
