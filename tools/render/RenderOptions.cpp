/*
 * Turns the command line into RenderOptions and builds the help text. parse walks the arguments
 * once. Plain words, a lone "-" and everything after "--" become file names. Switches set flags or
 * end the reading. Value options take their value inline or from the next argument and hand it to
 * readOption, which checks and stores it. Only after the loop are the preset conflict and the two
 * file names checked, and those names resolved.
 */
#include "render/RenderOptions.h"

#include "render/NumberText.h"
#include "render/ParameterAssignment.h"
#include "state/FactoryPresets.h"

namespace
{
juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// Joins a relative path to the working directory as it is at the time of parsing.
juce::File resolve (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** Preset 1 ... 10 by number or by its menu text in any case, or 0. */
int findPreset (const juce::String& text)
{
    // Text that reads as a count is judged by its range alone and never compared with names: "3"
    // gives 3, and "12" gives 0. Other text is trimmed and matched against each preset name,
    // ignoring case.
    if (const auto number = NumberText::parseCount (text))
        return *number >= 1 && *number <= FactoryPresets::numPresets ? *number : 0;

    for (int number = 1; number <= FactoryPresets::numPresets; ++number)
        if (FactoryPresets::getName (number).equalsIgnoreCase (text.trim()))
            return number;

    return 0;
}

// Called only for names that takesValue accepts. Each branch checks its value and writes one
// field, so a repeated option overwrites the earlier one, except --set, which appends. Failures
// quote the value as typed.
juce::Result readOption (const juce::String& name, const juce::String& value, RenderOptions& options)
{
    if (name == "--preset")
    {
        options.presetNumber = findPreset (value);
        if (options.presetNumber == 0)
            return juce::Result::fail ("unknown factory preset " + quoted (value) + "; give 1 to " +
                                       juce::String (FactoryPresets::numPresets) + " or a name listed by --help");
    }
    else if (name == "--preset-file")
    {
        if (value.isEmpty())
            return juce::Result::fail ("--preset-file needs a path");
        options.presetFile = resolve (value);
    }
    else if (name == "--set")
    {
        // Splits at the first "=": "mix=60" gives mix and 60, and "a=b=c" gives a and b=c, while
        // "mix", "=60" and "mix=" all fail below.
        const auto id = value.upToFirstOccurrenceOf ("=", false, false);
        const auto valueText = value.fromFirstOccurrenceOf ("=", false, false);
        if (!value.containsChar ('=') || id.isEmpty() || valueText.isEmpty())
            return juce::Result::fail ("--set needs ID=VALUE, got " + quoted (value));
        options.settings.push_back ({ id, valueText });
    }
    else if (name == "--tail")
    {
        const auto seconds = NumberText::parseDecimal (value);
        if (!seconds || *seconds < 0.0 || *seconds > RenderOptions::maximumTailSeconds)
            return juce::Result::fail ("--tail needs seconds from 0 to " +
                                       juce::String (RenderOptions::maximumTailSeconds) + ", got " + quoted (value));
        options.tailSeconds = *seconds;
    }
    else if (name == "--block")
    {
        const auto size = NumberText::parseCount (value);
        if (!size || *size < 1 || *size > RenderOptions::maximumBlockSize)
            return juce::Result::fail ("--block needs a number of samples from 1 to " +
                                       juce::String (RenderOptions::maximumBlockSize) + ", got " + quoted (value));
        options.blockSize = *size;
    }
    else if (name == "--bits")
    {
        const auto bits = NumberText::parseCount (value);
        // Only these four values pass here; this function does not decide whether the output's
        // format holds the chosen one.
        if (!bits || (*bits != 8 && *bits != 16 && *bits != 24 && *bits != 32))
            return juce::Result::fail ("--bits needs 8, 16, 24 or 32, got " + quoted (value));
        options.bitDepth = *bits;
    }

    return juce::Result::ok();
}

// Names here always need a value. Together with isSwitch's list they make up every option parse
// accepts; anything else is reported as unknown.
bool takesValue (const juce::String& name)
{
    return juce::StringArray { "--preset", "--preset-file", "--set", "--tail", "--block", "--bits" }.contains (name);
}

bool isSwitch (const juce::String& name)
{
    return juce::StringArray { "--digital", "--help", "-h", "--version" }.contains (name);
}
} // namespace

juce::Result RenderOptions::parse (const juce::StringArray& arguments, RenderOptions& options)
{
    juce::StringArray files;
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // A lone "-" counts as a file name, as does every argument once "--" has been seen, so a
        // file called "-x.wav" can follow "--".
        if (optionsEnded || !argument.startsWithChar ('-') || argument == "-")
        {
            files.add (argument);
            continue;
        }

        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        // Both "--tail 1" and "--tail=1" are accepted.
        const bool hasInlineValue = argument.startsWith ("--") && argument.containsChar ('=');
        // Only long options split at "=": "-h=1" keeps its whole text as its name and is reported
        // as an unknown option.
        const auto name = hasInlineValue ? argument.upToFirstOccurrenceOf ("=", false, false) : argument;

        if (isSwitch (name))
        {
            if (hasInlineValue)
                return juce::Result::fail ("option " + name + " takes no value");

            // Returning at once leaves the arguments after --help unread, and no file names are
            // required.
            if (name == "--help" || name == "-h")
            {
                options.showHelp = true;
                return juce::Result::ok();
            }

            if (name == "--version")
            {
                options.showVersion = true;
                return juce::Result::ok();
            }

            // --digital is the one switch left at this point; giving it twice changes nothing.
            options.digital = true;
            continue;
        }

        if (!takesValue (name))
            return juce::Result::fail ("unknown option " + name + " (see --help)");

        juce::String value;
        // A separate value is taken whatever it looks like, so "--tail --digital" hands
        // "--digital" to readOption. The ++i keeps it from being read again as an argument.
        if (hasInlineValue)
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return juce::Result::fail ("option " + name + " needs a value");

        if (const auto read = readOption (name, value, options); read.failed())
            return read;
    }

    // This is checked after the loop, so the two options conflict in either order.
    if (options.presetNumber != 0 && options.presetFile != juce::File())
        return juce::Result::fail ("--preset and --preset-file cannot be combined");

    // The first name is always the input and the second the output; "a.wav" alone fails with 1
    // file name.
    if (files.size() != 2)
        return juce::Result::fail ("expected an input and an output file, got " + juce::String (files.size()) +
                                   " file names (see --help)");

    options.inputFile = resolve (files[0]);
    options.outputFile = resolve (files[1]);
    return juce::Result::ok();
}

juce::String RenderOptions::getUsage (juce::AudioProcessor& processor)
{
    juce::String presets;
    // Each line is two spaces, the number padded to two columns, two more spaces and the name, so
    // preset 3 starts "   3  " and preset 10 starts "  10  ".
    for (int number = 1; number <= FactoryPresets::numPresets; ++number)
        presets << "  " << juce::String (number).paddedLeft (' ', 2) << "  " << FactoryPresets::getName (number)
                << "\n";

    return "Usage: wendle-render IN OUT [options]\n"
           "\n"
           "Runs an audio file through the Wendle chorus and writes the result.\n"
           "IN and OUT are WAV, AIFF or FLAC files, mono or stereo, 22050 to 192000 Hz;\n"
           "OUT's extension (.wav, .aif, .aiff, .flac) chooses its format. OUT appears\n"
           "only once it is complete; an existing OUT is replaced.\n"
           "\n"
           "Options:\n"
           "  --preset NAME|NUMBER  start from a factory preset: its name (any case) or 1 to 10\n"
           "  --preset-file PATH    start from a preset file saved by the plug-in\n"
           "  --set ID=VALUE        set a parameter after the preset; repeatable\n"
           "  --digital             turn the \"Analog\" soft clip of the output off\n"
           "  --tail SECONDS        keep rendering this long after the input ends, so that\n"
           "                        feedback can die away (default 2, up to 3600)\n"
           "  --block N             process N samples at a time (default 512, up to 65536)\n"
           "  --bits 8|16|24|32     bits per sample of OUT (default: those of IN); 32 is\n"
           "                        floating point, WAV only; AIFF holds 8 to 24, FLAC 16 or 24\n"
           "  -h, --help            show this help\n"
           "  --version             show the version\n"
           "Options take their value as the next argument or after \"=\" (--tail=0.5).\n"
           "\n"
           "Parameters for --set (numbers are snapped to steps of 0.01):\n" +
           ParameterAssignment::describeParameters (processor) +
           "\n"
           "Factory presets:\n" +
           presets +
           "\n"
           "Exit status:\n"
           "  0    done\n"
           "  1    a file could not be read or written\n"
           "  2    a wrong command line\n"
           "  130  interrupted\n"
           "Nothing is left behind when rendering fails.\n"
           "\n"
           "Examples:\n"
           "  $ wendle-render guitar.wav guitar-chorus.wav --preset \"Wide Chorus\"\n"
           "  $ wendle-render vocal.flac vocal-out.flac --preset 9 --set mix=60 --set sheen=on\n"
           "  $ wendle-render pad.aif pad-out.wav --set waveshape=Random --set depth=4.5 --digital --bits 24\n";
}
