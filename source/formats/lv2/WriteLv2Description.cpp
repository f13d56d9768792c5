// Writes the Turtle description of the LV2 bundle: manifest.ttl, dsp.ttl
// (the plug-in and its ports), ui.ttl (the editor, as an X11 window and as a
// GTK 3 widget) and presets.ttl (the factory presets), from the processor's
// own parameters and presets.
//
//   wendle-lv2-description BUNDLE_DIRECTORY BINARY_NAME GTK3_UI_BINARY_NAME

#include "formats/FormatBridge.h"
#include "formats/lv2/Lv2Plugin.h"
#include "processor/ParameterIds.h"
#include "state/FactoryPresets.h"

#include <iostream>

namespace
{
// The plug-in's URI; the X11 editor's URI built from it below matches the "#ui" descriptor the
// editor library exports.
const juce::String uri = WENDLE_LV2_URI;

// Every file written starts with these prefixes, so any of them can be read on its own.
const char* prefixes = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                       "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                       "@prefix idpy: <http://harrisonconsoles.com/lv2/inlinedisplay#> .\n"
                       "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                       "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                       "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
                       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                       "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                       "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                       "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                       "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
                       "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

juce::String quoted (const juce::String& text)
{
    // Backslashes are escaped before quotes; the other order would double the backslash just added
    // before each quote. Example: a"b becomes "a\"b".
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

/** A decimal that Turtle reads as a number, for whole values too. */
juce::String number (float value)
{
    // Six fixed decimals, then trailing zeros are dropped but ".0" is kept. Example: 0.5 gives
    // "0.500000", then "0.5"; 2 gives "2.000000", then "2.0", which Turtle reads as a decimal, not
    // an integer.
    auto text = juce::String (value, 6, false);
    while (text.endsWithChar ('0') && !text.endsWith (".0"))
        text = text.dropLastCharacters (1);
    return text;
}

juce::String unitFor (const juce::String& unit)
{
    // Only these four units have their own terms; any other non-empty unit is written as
    // units:degree, and an empty one gets no unit at all.
    if (unit == "%")
        return "units:pc";
    if (unit == "ms")
        return "units:ms";
    if (unit == "Hz")
        return "units:hz";
    if (unit == "dB")
        return "units:db";
    if (unit.isNotEmpty())
        return "units:degree";
    return {};
}

juce::String presetUri (int presetNumber)
{
    // Padded to two digits, so preset 3 is "#preset03". The manifest and presets.ttl both name
    // presets through this function, so their URIs always agree.
    return uri + "#preset" + juce::String (presetNumber).paddedLeft ('0', 2);
}

/** Hosts take the first editor, in the order of the URIs, that they can show;
    the GTK 3 widget sorts first, so GTK 3 hosts show it without wrapping the
    X11 editor, which the others take.
*/
juce::String x11UiUri()
{
    return uri + "#ui";
}

juce::String gtk3UiUri()
{
    return uri + "#gtk3ui";
}

juce::String manifest (const juce::String& binary, const juce::String& gtk3Binary)
{
    juce::String ttl = prefixes;
    // The manifest names only the plug-in, its two editors and its presets; the details are in the
    // files each points to through rdfs:seeAlso.
    ttl << "<" << uri << ">\n"
        << "\ta lv2:Plugin ;\n"
        << "\tlv2:binary <" << binary << "> ;\n"
        << "\trdfs:seeAlso <dsp.ttl> .\n\n"
        << "<" << x11UiUri() << ">\n"
        << "\ta ui:X11UI ;\n"
        << "\tui:binary <" << binary << "> ;\n"
        << "\trdfs:seeAlso <ui.ttl> .\n\n"
        << "<" << gtk3UiUri() << ">\n"
        << "\ta ui:Gtk3UI ;\n"
        << "\tui:binary <" << gtk3Binary << "> ;\n"
        << "\trdfs:seeAlso <ui.ttl> .\n";
    // Presets are numbered from 1 up to numPresets inclusive, the same range that presets() loads.
    for (int preset = 1; preset <= FactoryPresets::numPresets; ++preset)
        ttl << "\n<" << presetUri (preset) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << uri << "> ;\n"
            << "\trdfs:label " << quoted (FactoryPresets::getName (preset)) << " ;\n"
            << "\trdfs:seeAlso <presets.ttl> .\n";
    return ttl;
}

juce::String controlPort (const FormatBridge& bridge, int index)
{
    const auto& info = bridge.getParameterInfo (index);
    juce::String ttl;
    // A control port's index is its parameter index, the range below firstAudioInputPort that
    // Lv2Plugin::connectPort treats as controls.
    ttl << "[\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << quoted (info.id) << " ;\n"
        << "\t\tlv2:name " << quoted (info.name) << " ;\n"
        << "\t\tlv2:default " << number (info.defaultValue) << " ;\n"
        << "\t\tlv2:minimum " << number (info.minimum) << " ;\n"
        << "\t\tlv2:maximum " << number (info.maximum);

    if (info.isChoice)
        ttl << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration";
    else if (info.isToggle)
        ttl << " ;\n\t\tlv2:portProperty lv2:integer , lv2:toggled";

    // A host's own bypass button then drives the plug-in's bit-exact bypass
    // and keeps running it, so its meters fall and its delay lines stay warm.
    if (info.id == ParameterIds::onoff)
        ttl << " ;\n\t\tlv2:designation lv2:enabled";

    if (const auto unit = unitFor (info.unit); unit.isNotEmpty())
        ttl << " ;\n\t\tunits:unit " << unit;

    // Each label is given the value of its position above the minimum. Example: minimum 0 with
    // labels Off, Low, High gives 0, 1 and 2.
    for (int i = 0; i < info.labels.size(); ++i)
        ttl << " ;\n\t\tlv2:scalePoint [ rdfs:label " << quoted (info.labels[i]) << " ; rdf:value "
            << number (info.minimum + (float) i) << " ]";

    ttl << " ;\n\t]";
    return ttl;
}

juce::String audioPort (uint32_t index, bool isInput, int channel)
{
    juce::String ttl;
    // Channel 1 is the left side of its group and channel 2 the right.
    ttl << "[\n"
        << "\t\ta lv2:" << (isInput ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
        << "\t\tlv2:index " << (int) index << " ;\n"
        << "\t\tlv2:symbol \"" << (isInput ? "audio_in_" : "audio_out_") << channel << "\" ;\n"
        << "\t\tlv2:name \"" << (isInput ? "Audio In " : "Audio Out ") << channel << "\" ;\n"
        << "\t\tpg:group <" << uri << (isInput ? "#input" : "#output") << "> ;\n"
        << "\t\tlv2:designation " << (channel == 1 ? "pg:left" : "pg:right") << " ;\n"
        << "\t]";
    return ttl;
}

/** LV2 reads a minor version of 0, or an odd minor or micro version, as a
    development build that hosts hide. A release's are even and grow with
    the project's version: the minor from its major and minor, the micro from
    its patch level.
*/
int lv2MinorVersion()
{
    // The version code holds major, minor and patch a byte each. Example: 1.2.3 is 0x010203,
    // giving minor 2 * 1002 = 2004 and micro 2 * 3 = 6; both are always even, and the minor is 0
    // only for version 0.0.
    constexpr int major = (JucePlugin_VersionCode >> 16) & 0xff, minor = (JucePlugin_VersionCode >> 8) & 0xff;
    return 2 * (1000 * major + minor);
}

int lv2MicroVersion()
{
    return 2 * (JucePlugin_VersionCode & 0xff);
}

juce::String plugin (const FormatBridge& bridge)
{
    juce::String ttl = prefixes;

    // The inline-display extension publishes no vocabulary of its own to validate against.
    ttl << "idpy:interface a lv2:ExtensionData .\n"
        << "idpy:queue_draw a lv2:Feature .\n\n";

    // The two stereo groups are declared before the plug-in so its audio ports can refer to them
    // through pg:group.
    ttl << "<" << uri << "#input>\n"
        << "\ta pg:InputGroup , pg:StereoGroup ;\n"
        << "\tlv2:symbol \"input\" ;\n"
        << "\tlv2:name \"Input\" .\n\n"
        << "<" << uri << "#output>\n"
        << "\ta pg:OutputGroup , pg:StereoGroup ;\n"
        << "\tlv2:symbol \"output\" ;\n"
        << "\tlv2:name \"Output\" .\n\n"
        << "<" << uri << ">\n"
        << "\ta lv2:ChorusPlugin , doap:Project ;\n"
        << "\tdoap:name \"Wendle\" ;\n"
        << "\tdoap:shortdesc \"Stereo chorus\" ;\n"
        << "\tdoap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n"
        << "\tdoap:maintainer [ foaf:name \"Wendle Audio\" ; foaf:homepage <https://wendle.audio> ] ;\n"
        << "\tlv2:project <" << uri << "> ;\n"
        << "\tdoap:release [ doap:revision \"" << JucePlugin_VersionString << "\" ] ;\n"
        << "\tlv2:minorVersion " << lv2MinorVersion() << " ;\n"
        << "\tlv2:microVersion " << lv2MicroVersion() << " ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufsz:boundedBlockLength , "
           "idpy:queue_draw ;\n"
        << "\topts:supportedOption bufsz:maxBlockLength ;\n"
        // The picture in the mixer strips of hosts that show one (Ardour, Mixbus).
        << "\tlv2:extensionData state:interface , idpy:interface ;\n"
        << "\tui:ui <" << gtk3UiUri() << "> , <" << x11UiUri() << "> ;\n"
        << "\tpg:mainInput <" << uri << "#input> ;\n"
        << "\tpg:mainOutput <" << uri << "#output> ;\n"
        << "\tlv2:port ";

    // Controls come first, then the two inputs, then the two outputs, in the same order as the
    // indices Lv2Plugin::connectPort expects.
    juce::StringArray ports;
    for (int i = 0; i < bridge.getNumParameters(); ++i)
        ports.add (controlPort (bridge, i));
    for (int channel = 1; channel <= 2; ++channel)
        ports.add (audioPort (Lv2Plugin::firstAudioInputPort + (uint32_t) channel - 1, true, channel));
    for (int channel = 1; channel <= 2; ++channel)
        ports.add (audioPort (Lv2Plugin::firstAudioOutputPort + (uint32_t) channel - 1, false, channel));

    ttl << ports.joinIntoString (" , ") << " .\n";
    return ttl;
}

juce::String ui (const juce::String& binary, const juce::String& gtk3Binary)
{
    juce::String ttl = prefixes;
    // The X11 editor requires the parent window and instance access because its instantiate
    // returns nothing without them, and it requires the idle interface to run the editor's work.
    ttl << "<" << x11UiUri() << ">\n"
        << "\ta ui:X11UI ;\n"
        << "\tui:binary <" << binary << "> ;\n"
        << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
        << "\tlv2:optionalFeature ui:resize , ui:touch , urid:map , opts:options ;\n"
        << "\topts:supportedOption ui:scaleFactor ;\n"
        << "\tlv2:extensionData ui:idleInterface , ui:resize .\n\n"
        // The widget idles the X11 editor from a timer of its own.
        << "<" << gtk3UiUri() << ">\n"
        << "\ta ui:Gtk3UI ;\n"
        << "\tui:binary <" << gtk3Binary << "> ;\n"
        << "\tlv2:requiredFeature <http://lv2plug.in/ns/ext/instance-access> ;\n"
        << "\tlv2:optionalFeature ui:resize , ui:touch , urid:map , opts:options ;\n"
        << "\topts:supportedOption ui:scaleFactor .\n";
    return ttl;
}

juce::String presets (FormatBridge& bridge)
{
    juce::String ttl = prefixes;
    // Each preset is loaded into the bridge in turn and its values read back, so the bridge is
    // left holding the last preset; main calls this after plugin() has read the port definitions.
    for (int preset = 1; preset <= FactoryPresets::numPresets; ++preset)
    {
        bridge.loadFactoryPreset (preset);
        ttl << "<" << presetUri (preset) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << uri << "> ;\n"
            << "\trdfs:label " << quoted (FactoryPresets::getName (preset)) << " ;\n"
            << "\tlv2:port ";
        juce::StringArray values;
        for (int i = 0; i < bridge.getNumParameters(); ++i)
            values.add ("[ lv2:symbol " + quoted (bridge.getParameterInfo (i).id) + " ; pset:value " +
                        number (bridge.getValue (i)) + " ]");
        ttl << values.joinIntoString (" ,\n\t\t") << " .\n\n";
    }
    return ttl;
}

bool writeFile (const juce::File& directory, const char* name, const juce::String& text)
{
    const auto file = directory.getChildFile (name);
    // Written as plain text with no byte-order mark and with "\n" line endings.
    if (file.replaceWithText (text, false, false, "\n"))
        return true;
    // A failure is reported on standard error, and false makes main stop before writing any later
    // file.
    std::cerr << "cannot write " << file.getFullPathName() << "\n";
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    // The exit code is 2 for a wrong argument count, 1 for a failed write, and 0 when every file
    // was written.
    if (argc != 4)
    {
        std::cerr << "usage: wendle-lv2-description BUNDLE_DIRECTORY BINARY_NAME GTK3_UI_BINARY_NAME\n";
        return 2;
    }

    // A relative bundle path is resolved against the working directory, while an absolute one is
    // used as it is.
    const juce::File directory (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::String binary (argv[2]), gtk3Binary (argv[3]);
    FormatBridge bridge;

    // The && chain stops at the first failure, so the files before it stay written and the ones
    // after it are never written. createDirectory also succeeds when the directory is already
    // there.
    const bool written =
        directory.createDirectory().wasOk() && writeFile (directory, "manifest.ttl", manifest (binary, gtk3Binary)) &&
        writeFile (directory, "dsp.ttl", plugin (bridge)) && writeFile (directory, "ui.ttl", ui (binary, gtk3Binary)) &&
        writeFile (directory, "presets.ttl", presets (bridge));
    return written ? 0 : 1;
}
