#!/usr/bin/env python3
"""Runs the built LV2 and VST3 plug-ins in Ardour, headless, and checks what comes out.

Usage: check-ardour-session.py ARDOUR_LUA SCRIPT_DIR LV2_BUNDLE LV2_URI VST3_BUNDLE WENDLE_RENDER WORK_DIR

For each format, one ardour7-lua process builds a session with the dummy
audio backend: one stereo track running a test tone (a Lua generator tied to
the transport) into Wendle, whose parameters it sets through Ardour's own
controls; it saves the session and exports a few seconds. A second process
loads the saved session and exports again (Ardour exports once per process).
Both exports must match wendle-render's output for the tone at the same
settings, and the state Ardour saved must hold every setting. For the LV2,
Ardour's controls must read the values the plug-in runs at as soon as it is
loaded (its defaults in a new session, the saved settings in a reloaded
one), offer the labels of the choices and switches, and list the factory
presets; and a third process turns the plug-in off with Ardour's own bypass,
which must set its On/Off switch to 0 and export the tone bit for bit.

Exits 77 (skipped) when ARDOUR_LUA cannot be found.
"""
import array
import math
import os
import re
import shutil
import struct
import subprocess
import sys
from pathlib import Path

SAMPLE_RATE = 48000
SECONDS = 3
SKIPPED = 77

# Matches the id in the export preset written below.
EXPORT_PRESET = """<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="5b6f3d0e-7f0c-4c55-9d8e-3b0e8a5d2a11" name="Wendle test: float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="timespan" enabled="1"/>
  </ExportFilename>
</ExportPreset>
"""

# ID, name, minimum, maximum, default, setting. Depth 0 keeps the oscillators out of
# the sound: their phase when the export starts depends on how long Ardour
# ran the plug-in before, which no render can know. The oscillator settings
# are checked in the saved state instead.
PARAMETERS = [
    ("mix", "Mix", 0, 100, 50.0, 70.0),
    ("feed", "Feedback", 0, 100, 0.0, 40.0),
    ("depth", "Depth", 0, 10, 3.0, 0.0),
    ("freq", "Frequency", 0, 5, 1.0, 2.5),
    ("phase", "Phase", 0, 360, 0.0, 90.0),
    ("lfomix", "LFO Blend", 0, 100, 0.0, 30.0),
    ("waveshape", "LFO Waveshape", 0, 2, 0.0, 2.0),
    ("time", "Delay Time", 0, 2, 0.0, 2.0),
    ("trim", "Trim", -12, 12, 0.0, -4.5),
    ("onoff", "On/Off", 0, 1, 1.0, 1.0),
    ("sheen", "Sheen", 0, 1, 0.0, 1.0),
]

# The labels Ardour must offer, in value order, and the presets it must list.
LABELS = {
    "LFO Waveshape": "Sine,Triangle,Random",
    "Delay Time": "Short,Medium,Long",
    "On/Off": "Off,On",
    "Sheen": "Off,On",
}
PRESETS = {"Wide Chorus", "Gentle Wobble", "Metallic Flange", "Enhance That Pad", "Default", "Stretched Resonace",
           "Tape Wobble", "Vintage Vibe", "Ghostly Helicopter", "Mono Thickening Agent"}

# A setting that sounds different, to show that the comparison can tell.
OTHER_SETTING = ("time", 1.0)

TOLERANCE = 1e-6

# In Ardour the plug-in has settled on its settings before the tone starts;
# wendle-render starts with the settings in place, but some of its stages
# still ease in over the first moments. Half a second after the tone starts
# both run the same.
SETTLE = SAMPLE_RATE // 2


def tone(num_samples):
    """The test tone, computed as the Lua generator computes it."""
    channels = []
    for frequency in (220, 330):
        channels.append([0.5 * math.sin(2 * math.pi * frequency * n / SAMPLE_RATE + 0.5) for n in range(num_samples)])
    return channels


def write_float_wav(path, channels):
    frames = array.array("f", [value for frame in zip(*channels) for value in frame])
    data = frames.tobytes()
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 3, len(channels),
                         SAMPLE_RATE, SAMPLE_RATE * 4 * len(channels), 4 * len(channels), 32, b"data", len(data))
    path.write_bytes(header + data)


def read_float_wav(path):
    """Channels of a 32-bit floating-point WAV file."""
    data = path.read_bytes()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path} is no WAV file")
    position, channel_count, samples = 12, None, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            tag, channel_count, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag not in (3, 0xFFFE) or bits != 32:
                raise ValueError(f"{path} does not hold 32-bit floating-point samples")
        elif chunk == b"data":
            samples = array.array("f")
            samples.frombytes(body)
        position += 8 + size + (size & 1)
    if channel_count is None or samples is None:
        raise ValueError(f"{path} has no format or no data")
    return [samples[c::channel_count] for c in range(channel_count)]


def decode_juce_base64(text):
    """The framework's own base64 form: "<size>.<characters>", six bits each, lowest first."""
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size, _, characters = text.partition(".")
    bits = 0
    for index, character in enumerate(characters):
        bits |= alphabet.index(character) << (6 * index)
    return bits.to_bytes((6 * len(characters) + 7) // 8 + 1, "little")[:int(size)]


def saved_lv2_values(session_dir, uri):
    """The parameter values in the plug-in state that Ardour saved last."""
    states = sorted(session_dir.glob("plugins/*/state*/state.ttl"), key=lambda p: p.stat().st_mtime)
    if not states:
        raise ValueError("Ardour saved no plug-in state")
    turtle = states[-1].read_text()
    match = re.search(r"<" + re.escape(uri) + r':StateString> "([^"]+)"', turtle)
    if not match:
        raise ValueError(f"no state string in {states[-1]}")
    blob = decode_juce_base64(match.group(1))
    if blob[:4] != b"VC2!":
        raise ValueError("the saved state is no state of the plug-in")
    xml = blob[8:8 + struct.unpack("<I", blob[4:8])[0]].decode("utf-8")
    return {m.group(1): float(m.group(2)) for m in re.finditer(r'<PARAM id="([^"]+)" value="([^"]+)"/>', xml)}


def run_ardour(arguments, environment, log, clean):
    """Runs one ardour7-lua process; returns Ardour's control values and the export.

    Ardour 7.3 now and then damages its heap in its export code, with its own
    plug-ins as well: it aborts when it notices, during the export or at exit,
    and the export it wrote may hold stray values then. A process killed by a
    signal is therefore run again, three times at most, after clean() has
    removed what it left behind.
    """
    attempts = 4
    for attempt in range(attempts):
        clean()
        result = subprocess.run(arguments, env=environment, capture_output=True, text=True, timeout=300)
        log.write_text(result.stdout + result.stderr)
        exported = re.search(r"^exported (.+)$", result.stdout, re.MULTILINE)
        finished = re.search(r"^done$", result.stdout, re.MULTILINE)
        if result.returncode == 0 and exported and finished:
            report = {kind: {m.group(1): m.group(2)
                             for m in re.finditer(rf"^{kind} (.+)=(\S+)$", result.stdout, re.MULTILINE)}
                      for kind in ("loaded", "value", "labels")}
            report["presets"] = set(re.findall(r"^preset (.+)$", result.stdout, re.MULTILINE))
            return report, Path(exported.group(1))
        if result.returncode >= 0 or attempt == attempts - 1:
            break
        last_words = (result.stderr.strip().splitlines() or [""])[-1]
        print(f"note: ardour7-lua died with signal {-result.returncode} ({last_words}); running it again")
    raise RuntimeError(f"ardour7-lua failed (status {result.returncode}); its output is in {log}:\n"
                       + (result.stdout + result.stderr)[-2000:])


def compare(export, reference):
    """Where the tone starts in the export, and the largest difference from the
    reference after the settling time; the export must be silent before the tone.
    """
    start = next((i for i in range(len(export[0])) if export[0][i] != 0 or export[1][i] != 0), None)
    if start is None or start + SETTLE >= len(export[0]):
        raise ValueError("the export holds no tone, or too little of it")
    largest = 0.0
    for channel in range(2):
        for i in range(SETTLE, len(export[0]) - start):
            largest = max(largest, abs(export[channel][start + i] - reference[channel][i]))
    return start, largest


def render(wendle_render, source, target, settings):
    arguments = [wendle_render, str(source), str(target), "--tail", "0", "--bits", "32"]
    for parameter_id, value in settings.items():
        arguments += ["--set", f"{parameter_id}={value:g}"]
    subprocess.run(arguments, check=True, capture_output=True, timeout=120)
    return read_float_wav(target)


def check_bypass(ardour_lua, script_dir, common, environment, work, exports):
    """Turns the plug-in off with Ardour's own bypass in the saved session: the
    LV2's On/Off switch must follow, and the export must be the tone untouched."""
    label = "LV2 bypass"
    arguments = [ardour_lua, str(script_dir / "wendle-session.lua"), "bypass", *common]
    export = exports / f"{common[1]}-bypass.wav"
    def clean():
        if export.exists():
            export.unlink()
    try:
        report, exported = run_ardour(arguments, environment, work / "LV2-bypass.log", clean)
        channels = read_float_wav(exported)
    except (RuntimeError, ValueError, OSError, subprocess.TimeoutExpired) as error:
        return [f"{label}: {error}"]

    failures = []
    if report["value"].get("On/Off") is None or float(report["value"]["On/Off"]) != 0.0:
        failures.append(f"{label}: Ardour's bypass leaves On/Off at {report['value'].get('On/Off')}, not 0")
    start = next((i for i in range(len(channels[0])) if channels[0][i] != 0 or channels[1][i] != 0), None)
    if start is None:
        return failures + [f"{label}: the export holds no tone"]
    expected = [array.array("f", channel) for channel in tone(len(channels[0]) - start)]
    differing = sum(1 for c in range(2) for i in range(len(expected[c])) if channels[c][start + i] != expected[c][i])
    print(f"{label}: On/Off reads {report['value'].get('On/Off')}; the tone starts {start} samples into the "
          f"export, and {differing} of its samples differ from the tone")
    if differing:
        failures.append(f"{label}: {differing} samples of the export differ from the tone")
    return failures


def main():
    if len(sys.argv) != 8:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    ardour_lua, script_dir, lv2_bundle, lv2_uri, vst3_bundle, wendle_render, work = sys.argv[1:]
    ardour_lua = shutil.which(ardour_lua)
    if not ardour_lua:
        print("SKIPPED: ardour7-lua not found; install Ardour (bash scripts/setup.sh) to run this test")
        return SKIPPED
    script_dir, work = Path(script_dir), Path(work)

    if work.exists():
        shutil.rmtree(work)
    home = work / "home"
    (home / ".config/ardour7/scripts").mkdir(parents=True)
    (home / ".config/ardour7/export").mkdir(parents=True)
    shutil.copy(script_dir / "wendle_test_tone.lua", home / ".config/ardour7/scripts")
    (home / ".config/ardour7/export/wendle-test.preset").write_text(EXPORT_PRESET)

    # Ardour looks for LV2 bundles on LV2_PATH, and for VST3 bundles in ~/.vst3
    # once its scanner has seen them: only the built plug-ins are in view.
    (home / ".vst3").mkdir()
    (home / ".vst3/Wendle.vst3").symlink_to(Path(vst3_bundle).resolve())
    environment = dict(os.environ, HOME=str(home), LV2_PATH=str(Path(lv2_bundle).resolve().parent))
    environment.pop("XDG_CONFIG_HOME", None)
    environment.pop("XDG_CACHE_HOME", None)
    scanner = Path(ardour_lua).resolve().parent.parent / "lib/ardour7/ardour-vst3-scanner"
    if not scanner.exists():
        scanner = Path("/usr/lib/ardour7/ardour-vst3-scanner")
    subprocess.run([str(scanner), "-f", str(home / ".vst3/Wendle.vst3")], check=True, capture_output=True,
                   env=dict(environment, LD_LIBRARY_PATH="/usr/lib/ardour7"), timeout=120)

    settings = {parameter_id: value for parameter_id, *_, value in PARAMETERS}
    source = work / "tone.wav"
    write_float_wav(source, tone(SAMPLE_RATE * SECONDS))
    reference = render(wendle_render, source, work / "reference.wav", settings)
    other = render(wendle_render, source, work / "other.wav", dict(settings, **dict([OTHER_SETTING])))

    failures = []
    for plugin_format, plugin in (("LV2", lv2_uri), ("VST3", "Wendle")):
        if plugin_format == "LV2":
            controls = [f"{name}={value:g}" for _, name, _, _, _, value in PARAMETERS]
        else:
            controls = [f"{name}={(value - low) / (high - low):.9g}" for _, name, low, high, _, value in PARAMETERS]
        session = work / f"session-{plugin_format}"
        exports = work / "exports"
        common = [session, f"wendle-{plugin_format}", plugin_format, plugin, exports, SECONDS]
        common = [str(item) for item in common]

        for mode in ("create", "reload"):
            label = f"{plugin_format} {mode}"
            arguments = [ardour_lua, str(script_dir / "wendle-session.lua"), mode, *common]
            if mode == "create":
                arguments += controls
            def clean():
                export = exports / f"wendle-{plugin_format}-{mode}.wav"
                if export.exists():
                    export.unlink()
                if mode == "create" and session.exists():
                    shutil.rmtree(session)

            try:
                report, exported = run_ardour(arguments, environment, work / f"{plugin_format}-{mode}.log", clean)
                start, difference = compare(read_float_wav(exported), reference)
                _, to_other = compare(read_float_wav(exported), other)
            except (RuntimeError, ValueError, OSError, subprocess.TimeoutExpired) as error:
                failures.append(f"{label}: {error}")
                continue

            print(f"{label}: the tone starts {start} samples into the export; from {SETTLE} samples later the "
                  f"largest difference from wendle-render is {difference:.3g} (from a render with another delay "
                  f"time {to_other:.3g})")
            if difference > TOLERANCE:
                failures.append(f"{label}: the export differs from wendle-render by {difference:.3g}")
            if to_other < 100 * TOLERANCE:
                failures.append(f"{label}: the export cannot tell the delay times apart")

            shown = {name: float(value) for name, value in report["value"].items()}
            loaded = {name: float(value) for name, value in report["loaded"].items()}
            if plugin_format == "LV2":
                saved = saved_lv2_values(session, lv2_uri)
                for parameter_id, name, _, _, default, value in PARAMETERS:
                    if abs(saved.get(parameter_id, math.nan) - value) > 1e-6 * max(1.0, abs(value)):
                        failures.append(f"{label}: the saved state holds {parameter_id} = {saved.get(parameter_id)}, "
                                        f"not {value:g}")
                    for what, values, expected in (("when loaded", loaded, default if mode == "create" else value),
                                                   ("before the export", shown, value)):
                        if abs(values.get(name, math.nan) - expected) > 1e-6 * max(1.0, abs(expected)):
                            failures.append(f"{label}: {what} Ardour's control {name} reads {values.get(name)}, "
                                            f"not {expected:g}")
                print(f"{label}: Ardour's controls read, when loaded, " +
                      ", ".join(f"{name} {loaded[name]:g}" for _, name, *_ in PARAMETERS if name in loaded))
                if mode == "create":
                    if report["labels"] != LABELS:
                        failures.append(f"{label}: Ardour offers the labels {report['labels']}, not {LABELS}")
                    if report["presets"] != PRESETS:
                        failures.append(f"{label}: Ardour lists the presets {sorted(report['presets'])}")
                    print(f"{label}: labels {report['labels']}; {len(report['presets'])} presets listed")
            else:
                for _, name, low, high, _, value in PARAMETERS:
                    expected = (value - low) / (high - low)
                    if abs(shown.get(name, math.nan) - expected) > 1e-6:
                        failures.append(f"{label}: Ardour shows {name} = {shown.get(name)}, not {expected:g}")

        if plugin_format == "LV2":
            failures += check_bypass(ardour_lua, script_dir, common, environment, work, exports)

    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
