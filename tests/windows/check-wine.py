#!/usr/bin/env python3
"""Checks the Windows build of the VST3 plug-in under Wine against the Linux
build, through the same test host (Vst3WineHost) built for both:

  - the parameters (IDs, names, steps, defaults, texts at both ends) equal;
  - the default settings and each factory preset render the same input as
    the Linux wendle-render does, within 1e-5;
  - the state saved for the same settings is byte for byte the Linux one,
    and each build restores the other's;
  - damaged states leave an instance as it was, still playing;
  - the editor's pixels match the Linux editor's, text regions apart.

    check-wine.py WORK-DIR LINUX-HOST WINDOWS-HOST LINUX-PLUGIN WINDOWS-PLUGIN \
                  WENDLE-RENDER PRESETS-DIR REFERENCE-PNG SCREENSHOT-PNG

WINDOWS-PLUGIN is the .vst3 binary inside the bundle. The Windows host runs
under /usr/lib/wine/wine64 (WINE overrides) in a fresh prefix inside
WORK-DIR, on an X server of its own (scripts/run-on-own-x-server.sh). Prints the figures it compared."""
import math
import os
import random
import shutil
import struct
import subprocess
import sys

SAMPLE_RATE = 48000
FRAMES = 48000 + 300  # a last block shorter than the host's 512
RENDER_TOLERANCE = 1e-5

# Outside the text, the editor's pixels may differ by this much per channel.
PIXEL_TOLERANCE = 4
# The boxes (x0, y0, x1, y1) of the editor's text at 600 x 400: the labels,
# the knobs' values, the version and the preset menu. Text goes through GDI on
# Windows, so its glyphs are shaped and smoothed differently there.
TEXT_BOXES = [
    (155, 28, 210, 48),  # version
    (300, 10, 365, 38),  # preset menu
    (15, 68, 105, 90),  # Waveshape
    (15, 132, 105, 156),  # Delay Time
    (15, 200, 105, 220),  # LFO Blend
    (175, 60, 230, 82),  # Depth
    (355, 60, 435, 82),  # Frequency
    (180, 200, 225, 220),  # Depth's value
    (365, 200, 425, 220),  # Frequency's value
    (275, 190, 325, 210),  # Sheen
    (165, 230, 240, 252),  # Feedback
    (370, 230, 420, 252),  # Phase
    (40, 270, 80, 292),  # Mix
    (515, 270, 560, 292),  # Trim
    (30, 370, 95, 390),  # Mix's value
    (175, 370, 230, 390),  # Feedback's value
    (375, 370, 415, 390),  # Phase's value
    (510, 370, 570, 392),  # Trim's value
]

PARAMETER_IDS = ["mix", "feed", "depth", "freq", "phase", "lfomix", "waveshape", "time", "trim", "onoff", "sheen"]

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def vst3_id(parameter_id):
    """The VST3 wrapper's ID for a parameter: the framework's string hash, kept positive."""
    value = 0
    for character in parameter_id:
        value = (31 * value + ord(character)) & 0xFFFFFFFF
    return value & 0x7FFFFFFF


def read_value_tree(data, position=0):
    """A tree in the framework's binary form: (type, properties, children), end."""

    def string(position):
        end = data.index(b"\0", position)
        return data[position:end].decode(), end + 1

    def compressed_int(position):
        head = data[position]
        length = head & 0x7F
        value = int.from_bytes(data[position + 1 : position + 1 + length], "little")
        return (-value if head & 0x80 else value), position + 1 + length

    def value(position):
        size, position = compressed_int(position)
        marker, body = data[position], data[position + 1 : position + size]
        readers = {
            1: lambda b: struct.unpack("<i", b)[0],
            2: lambda b: True,
            3: lambda b: False,
            4: lambda b: struct.unpack("<d", b)[0],
            5: lambda b: b.rstrip(b"\0").decode(),
            6: lambda b: struct.unpack("<q", b)[0],
        }
        return readers[marker](body), position + size

    kind, position = string(position)
    count, position = compressed_int(position)
    properties = {}
    for _ in range(count):
        name, position = string(position)
        properties[name], position = value(position)
    count, position = compressed_int(position)
    children = []
    for _ in range(count):
        child, position = read_value_tree(data, position)
        children.append(child)
    return (kind, properties, children), position


def preset_values(path):
    """A factory preset's parameter values, in natural units, by parameter ID."""
    with open(path, "rb") as file:
        (_, _, children), _ = read_value_tree(file.read())
    values = {child[1]["id"]: float(child[1]["value"]) for child in children}
    return {key: values[key] for key in PARAMETER_IDS if key in values}


def write_float_wav(path, frames):
    data = struct.pack(f"<{len(frames) * 2}f", *[sample for frame in frames for sample in frame])
    fmt = struct.pack("<HHIIHH", 3, 2, SAMPLE_RATE, SAMPLE_RATE * 8, 8, 32)
    with open(path, "wb") as file:
        file.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        file.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        file.write(b"data" + struct.pack("<I", len(data)) + data)


def read_float_wav(path):
    """The samples of a 32-bit float WAV file, interleaved."""
    with open(path, "rb") as file:
        data = file.read()
    position = 12
    while position + 8 <= len(data):
        kind, size = data[position : position + 4], struct.unpack("<I", data[position + 4 : position + 8])[0]
        if kind == b"data":
            body = data[position + 8 : position + 8 + size]
            return struct.unpack(f"<{len(body) // 4}f", body)
        position += 8 + size + (size & 1)
    raise ValueError(f"{path} has no data chunk")


def read_raw_floats(path):
    with open(path, "rb") as file:
        body = file.read()
    return struct.unpack(f"<{len(body) // 4}f", body)


def read_ppm(data):
    magic, size, maxval, pixels = data.split(b"\n", 3)
    width, height = map(int, size.split())
    assert magic == b"P6" and maxval == b"255", "unexpected PPM header"
    return width, height, pixels


def input_frames():
    """A second of two tones with some noise, the same on every run."""
    noise = random.Random(20240611)
    frames = []
    for n in range(FRAMES):
        t = n / SAMPLE_RATE
        left = 0.45 * math.sin(2 * math.pi * 220.0 * t) + 0.1 * (noise.random() - 0.5)
        right = 0.35 * math.sin(2 * math.pi * 331.0 * t + 0.7) + 0.1 * (noise.random() - 0.5)
        frames.append((left, right))
    return frames


class HostRun:
    """Runs a test host on a file of commands and parses its report."""

    def __init__(self, command, work, plugin, environment=None):
        self.command, self.work, self.plugin, self.environment = command, work, plugin, environment

    def run(self, name, commands, timeout=300):
        commands_file = os.path.join(self.work, name + ".commands")
        with open(commands_file, "w") as file:
            file.write("\n".join(commands) + "\n")
        result = subprocess.run(
            self.command + [self.plugin, name + ".commands"],
            cwd=self.work,
            env=self.environment,
            capture_output=True,
            text=True,
            timeout=timeout,
        )
        lines = [line.split("\t") for line in result.stdout.splitlines()]
        if result.returncode != 0 or ["done"] not in lines:
            fail(f"{name}: the host ended with status {result.returncode}:\n{result.stdout}{result.stderr[-2000:]}")
        for line in lines:
            if line[0] in ("failed", "error"):
                fail(f"{name}: {' '.join(line[1:])}")
        return lines


def parameters_of(lines):
    return {int(line[1]): line[2:] for line in lines if line[0] == "parameter"}


def normalised(description, value):
    """A natural value as the controller's 0 to 1, from its reported steps or texts at the ends."""
    steps = int(description[1])
    if steps > 0:
        return value / steps
    low, high = float(description[3]), float(description[4])
    return (value - low) / (high - low)


def settings_text(settings):
    return " ".join(f"{identifier}={value!r}" for identifier, value in settings.items())


def compare_parameters(linux, windows):
    if windows != linux:
        for identifier in sorted(set(linux) | set(windows)):
            if linux.get(identifier) != windows.get(identifier):
                fail(f"parameter {identifier}: Linux {linux.get(identifier)}, Windows {windows.get(identifier)}")
    for name in PARAMETER_IDS:
        if vst3_id(name) not in windows:
            fail(f"no parameter {name} (ID {vst3_id(name)}) on Windows")
    print(f"parameters: {len(windows)} on Windows, {len(linux)} on Linux, "
          f"{'the same IDs, names, steps, defaults and texts' if windows == linux else 'DIFFERENT'}")


def compare_renders(work, renders):
    print(f"renders ({FRAMES} frames, 48 kHz, blocks of 512), largest difference from wendle-render:")
    print(f"  {'settings':<28} {'Windows':>10} {'Linux host':>11}")
    for name, reference_file in renders:
        reference = read_float_wav(os.path.join(work, reference_file))
        row = []
        for platform in ("windows", "linux"):
            path = os.path.join(work, f"{platform}-{name}.f32")
            if not os.path.exists(path):
                fail(f"{platform} made no render for {name}")
                row.append(float("nan"))
                continue
            rendered = read_raw_floats(path)
            if len(rendered) != len(reference):
                fail(f"{platform} render of {name} has {len(rendered)} samples, wendle-render {len(reference)}")
                row.append(float("nan"))
                continue
            difference = max(abs(a - b) for a, b in zip(rendered, reference))
            row.append(difference)
            if not difference <= RENDER_TOLERANCE:
                fail(f"{platform} render of {name} differs from wendle-render by {difference:.3g}")
        print(f"  {name:<28} {row[0]:>10.3g} {row[1]:>11.3g}")


def compare_states(work):
    def read(name):
        with open(os.path.join(work, name), "rb") as file:
            return file.read()

    linux_state, windows_state = read("linux.state"), read("windows.state")
    same = linux_state == windows_state
    print(f"state for the same settings: {len(windows_state)} bytes on Windows, {len(linux_state)} on Linux, "
          f"{'equal' if same else 'DIFFERENT'}")
    if not same:
        fail("the Windows state differs from the Linux state for the same settings")
    for name in ("windows-own", "windows-from-linux", "linux-from-windows"):
        resaved = read(name + ".restored")
        source = linux_state if name == "windows-from-linux" else windows_state
        print(f"  restored and saved again ({name}): {'equal' if resaved == source else 'DIFFERENT'}")
        if resaved != source:
            fail(f"{name}: the restored instance saves a different state")


def damaged_states(valid):
    """Damaged states, by name: each must leave the instance as it was."""
    garbage = random.Random(7)
    other_xml = b"<?xml version=\"1.0\"?><Other value=\"1\"/>\0"
    return {
        "empty": b"",
        "truncated": valid[: len(valid) // 2],
        "one-byte": valid[:1],
        "garbage": bytes(garbage.randrange(256) for _ in range(600)),
        "wrong-magic": bytes([valid[0] ^ 0xFF]) + valid[1:],
        "size-short": valid[:4] + struct.pack("<i", struct.unpack("<i", valid[4:8])[0] // 2) + valid[8:],
        "another-tree": valid[:4] + struct.pack("<i", len(other_xml) - 1) + other_xml,
    }


def check_damaged(lines, platform, names):
    answers = {os.path.basename(line[1]): line[2:] for line in lines if line[0] == "damaged"}
    for name in names:
        answer = answers.get(f"{name}.damaged")
        if answer is None:
            fail(f"{platform}: no answer for the damaged state {name}")
        elif answer[1:] != ["unchanged", "plays"]:
            fail(f"{platform}: the damaged state {name} left the instance {answer[1]}, {answer[2]}")
    refused = all(answers.get(f"{name}.damaged", [""])[1:] == ["unchanged", "plays"] for name in names)
    print(f"damaged states on {platform}: {', '.join(names)}: "
          + ("all refused, the instance unchanged and playing" if refused else "NOT ALL REFUSED"))


def compare_editor(work, reference_png, screenshot_png):
    path = os.path.join(work, "windows-editor.ppm")
    if not os.path.exists(path):
        fail("the Windows editor was not captured")
        return
    with open(path, "rb") as file:
        width, height, wine = read_ppm(file.read())
    linux = read_ppm(subprocess.run(["pngtopnm", reference_png], check=True, capture_output=True).stdout)
    if (width, height) != (600, 400) or linux[:2] != (600, 400):
        fail(f"the editor is {width} x {height} on Windows and {linux[0]} x {linux[1]} on Linux, expected 600 x 400")
        return
    linux = linux[2]

    def in_text(x, y):
        return any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in TEXT_BOXES)

    largest, over, compared = 0, 0, 0
    for y in range(height):
        for x in range(width):
            if in_text(x, y):
                continue
            offset = 3 * (y * width + x)
            difference = max(abs(wine[offset + c] - linux[offset + c]) for c in range(3))
            largest = max(largest, difference)
            over += difference > PIXEL_TOLERANCE
            compared += 1
    print(f"editor: {compared} pixels outside the text compared: largest difference {largest}, "
          f"{over} over {PIXEL_TOLERANCE}")
    if over:
        fail(f"{over} pixels of the editor outside the text differ by more than {PIXEL_TOLERANCE}")

    # The text is there: each box stands out from its background at least
    # half as much as on Linux, and stays close to the Linux box on average.
    def contrast(image, pixels):
        corner = image[pixels[0] : pixels[0] + 3]
        return max(max(abs(image[p + c] - corner[c]) for c in range(3)) for p in pixels)

    worst = 0.0
    for x0, y0, x1, y1 in TEXT_BOXES:
        pixels = [(y * width + x) * 3 for y in range(y0, y1) for x in range(x0, x1)]
        mean = sum(abs(wine[p + c] - linux[p + c]) for p in pixels for c in range(3)) / (3 * len(pixels))
        worst = max(worst, mean)
        if contrast(wine, pixels) < contrast(linux, pixels) / 2:
            fail(f"no text in the box {(x0, y0, x1, y1)} on Windows")
        if mean > 12:
            fail(f"the text in the box {(x0, y0, x1, y1)} differs by {mean:.1f} on average")
    print(f"editor text: {len(TEXT_BOXES)} boxes all drawn; largest mean difference in a box {worst:.2f}")

    with open(screenshot_png, "wb") as file:
        subprocess.run(["pnmtopng", path], stdout=file, check=True)


def main():
    (work, linux_host, windows_host, linux_plugin, windows_plugin, render, presets_dir, reference_png,
     screenshot_png) = sys.argv[1:10]
    work = os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    wine = os.environ.get("WINE", "/usr/lib/wine/wine64")
    wine_environment = dict(os.environ, WINEPREFIX=os.path.join(work, "wine-prefix"), WINEDEBUG="-all")
    linux = HostRun([os.path.abspath(linux_host)], work, os.path.abspath(linux_plugin))
    repository = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    own_x_server = os.path.join(repository, "scripts", "run-on-own-x-server.sh")
    # The plug-in's path as Wine's drive Z: sees it; the host runs in the work folder.
    windows = HostRun([own_x_server, wine, os.path.abspath(windows_host)], work,
                      "Z:" + os.path.abspath(windows_plugin).replace("/", "\\"), wine_environment)

    frames = input_frames()
    write_float_wav(os.path.join(work, "input.wav"), frames)
    with open(os.path.join(work, "input.f32"), "wb") as file:
        file.write(struct.pack(f"<{FRAMES * 2}f", *[sample for frame in frames for sample in frame]))

    linux_parameters = parameters_of(linux.run("linux-describe", ["describe"]))

    # The default settings and the factory presets, as the host's settings
    # and as wendle-render's options.
    presets = sorted(os.listdir(presets_dir))
    renders = [("default", [], {})]
    for number, preset in enumerate(presets, start=1):
        values = preset_values(os.path.join(presets_dir, preset))
        settings = {vst3_id(key): normalised(linux_parameters[vst3_id(key)], value) for key, value in values.items()}
        renders.append((preset, ["--preset", str(number)], settings))
    for name, options, _ in renders:
        subprocess.run([os.path.abspath(render), "input.wav", f"reference-{name}.wav", "--tail", "0", "--bits", "32",
                        "--block", "512"] + options, cwd=work, check=True, capture_output=True)

    # Every parameter away from its default, on a step the plug-in keeps.
    state_settings = {vst3_id(key): round((index + 1) / 13.0, 4) for index, key in enumerate(PARAMETER_IDS)}
    damaged_settings = {vst3_id("depth"): 0.77, vst3_id("waveshape"): 1.0, vst3_id("sheen"): 1.0}

    def commands(platform):
        result = [f"render input.f32 {platform}-{name}.f32 {settings_text(settings)}" for name, _, settings in renders]
        result.append(f"state {platform}.state {settings_text(state_settings)}")
        return result

    linux_lines = linux.run("linux", commands("linux"))
    with open(os.path.join(work, "linux.state"), "rb") as file:
        damaged = damaged_states(file.read())
    for name, data in damaged.items():
        with open(os.path.join(work, name + ".damaged"), "wb") as file:
            file.write(data)
    damaged_commands = [f"damaged {name}.damaged {settings_text(damaged_settings)}" for name in damaged]
    linux_lines += linux.run("linux-damaged", damaged_commands)

    windows_lines = windows.run("windows", ["describe"] + commands("windows") + [
        "restore windows.state windows-own.restored",
        "restore linux.state windows-from-linux.restored",
    ] + damaged_commands + ["editor windows-editor.ppm"], timeout=600)
    linux.run("linux-restore", ["restore windows.state linux-from-windows.restored"])

    print("class lines on Windows: " + "; ".join(" ".join(line[1:3]) for line in windows_lines if line[0] == "class"))
    compare_parameters(linux_parameters, parameters_of(windows_lines))
    compare_renders(work, [(name, f"reference-{name}.wav") for name, _, _ in renders])
    compare_states(work)
    check_damaged(linux_lines, "Linux", list(damaged))
    check_damaged(windows_lines, "Windows", list(damaged))
    compare_editor(work, reference_png, screenshot_png)

    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("the Windows build under Wine answers as the Linux build does")
    return 0


if __name__ == "__main__":
    sys.exit(main())
