#!/usr/bin/env python3
"""Opens a session in Ardour's own window and looks for the plug-in's picture
(its LV2 inline display) in the mixer strip, moving while audio plays.

Usage: check-ardour-mixer.py [--hue LOW-HIGH] [--screenshot PNG]
           ARDOUR ARDOUR_LUA SCRIPT_DIR LV2_BUNDLE LV2_URI WORK_DIR

ardour7-lua builds the session headless: one stereo track, in a colour of its
own, running the test tone into the plug-in. Ardour's editor then opens it on
an X server of this script's own (Xvfb, no window manager) with the dummy audio
backend, in a home of its own where only the bundle under test is on LV2_PATH.
The script sizes and focuses the window, switches to the mixer (Alt+M), takes a
screenshot, starts the transport (space) and takes a few more while the tone
plays.

The track's strip is found by its colour bar at the top. Below it, the picture
is the largest patch of pixels in the plug-in's colours: hues within --hue
(degrees; Wendle's teal by default), saturated enough not to be one of Ardour's
greys. The check fails when there is no such patch of a picture's size, when it
does not change within a second while the tone plays, or when the strip's
meters do not move as the tone starts (no audio reached the track).
--screenshot writes the strip, cropped from a screenshot taken while the tone
plays, as a PNG.

Any LV2 plug-in with a picture of its own serves: the stereo phase
correlation meter of Debian's x42-plugins, for one, passes with
  --hue 40-130 /usr/lib/lv2/meters.lv2 http://gareus.org/oss/lv2/meters#COR

Screenshots of each run are left in WORK_DIR. Exits 77 (skipped) where Ardour,
Xvfb, xdotool or libX11 is missing.
"""
import argparse
import colorsys
import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib
from pathlib import Path

SKIPPED = 77

SESSION_NAME = "mixer-picture"
SCREEN = (1600, 1000)

# The track's colour bar, which marks its strip in the mixer: Wendle's teal,
# which nothing else in Ardour's mixer above the strip's processors shows.
# The picture is looked for only below the bar.
TRACK_COLOUR = (0x62, 0xAA, 0xB1)
# The bar's top row has nearly the colour; lower rows are darker shades of it.
BAR_TOLERANCE = 24
BAR_MIN_WIDTH = 40
# The bar is the middle of the strip's top row of buttons; the strip, at
# Ardour's default width, reaches this far either side of the bar's centre.
STRIP_HALF_WIDTH = 56
# The mixer's scroll bar below the strips.
BELOW_STRIP = 20

# Wendle's colours: the teal 0x62aab1 of its knobs and buttons and the
# 0x1b818c to 0x166b74 of its background lie between these hues.
WENDLE_HUES = (170.0, 200.0)
# Ardour's greys and the picture's darkest shades fall below these.
MIN_SATURATION = 0.2
MIN_VALUE = 0.15

# A picture is at least this large, and at least this share of it is in the
# plug-in's colours.
MIN_PICTURE_SIZE = (40, 10)
MIN_PICTURE_SHARE = 0.1
# Pixels in the plug-in's colours in neighbouring cells of this many pixels
# square belong to one patch.
CELL = 8

# A pixel has changed when one of its channels moved by more than this; the
# picture has changed when this many of its pixels have.
CHANGE_THRESHOLD = 24
MIN_CHANGED_PIXELS = 10
MIN_METER_CHANGE = 20

PLAYING_FRAMES = 5
FRAME_INTERVAL = 0.25
WITHIN = 1.0

# Ardour's settings: the dummy audio backend, which Debian's Ardour hides
# unless told otherwise, started at once at the session's rate; without an
# engine state it can start, Ardour's Audio/MIDI Setup dialog blocks the load.
ENGINE_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="discover-plugins-on-start" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0"
               input-channels="0" output-channels="0" active="1" use-buffered-io="0" midi-option="" lru="1"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
"""


class Frame:
    """One screenshot: RGB bytes, row by row, and when it was taken."""

    def __init__(self, width, height, pixels, taken):
        self.width, self.height, self.pixels, self.taken = width, height, pixels, taken

    def rgb(self, x, y):
        offset = 3 * (y * self.width + x)
        return self.pixels[offset], self.pixels[offset + 1], self.pixels[offset + 2]

    def save_png(self, path, crop=None):
        """Writes the frame, or the part (left, top, width, height) of it, as an 8-bit RGB PNG."""
        left, top, width, height = crop or (0, 0, self.width, self.height)
        rows = []
        for y in range(top, top + height):
            start = 3 * (y * self.width + left)
            rows += [b"\0", self.pixels[start:start + 3 * width]]

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
        image = zlib.compress(b"".join(rows), 9)
        signature = b"\x89PNG\r\n\x1a\n"
        Path(path).write_bytes(signature + chunk(b"IHDR", header) + chunk(b"IDAT", image) + chunk(b"IEND", b""))


class Failure(Exception):
    pass


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong), ("obdata", ctypes.c_void_p),
                # The first two of the image's functions: create_image, destroy_image.
                ("create_image", ctypes.c_void_p), ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


class Screen:
    """The X server's screen, read with Xlib in this process: a screenshot takes
    milliseconds, where a program started for each one takes the better part
    of a second on a busy machine, too long to tell what changes within one."""

    Z_PIXMAP = 2

    def __init__(self, library, display):
        self.xlib = ctypes.CDLL(library)
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XGetImage.restype = ctypes.POINTER(XImage)
        self.xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.xlib.XOpenDisplay(display.encode())
        if not self.display:
            raise Failure(f"cannot open the X display {display}")
        self.root = self.xlib.XDefaultRootWindow(self.display)

    def close(self):
        self.xlib.XCloseDisplay(self.display)

    def capture(self):
        taken = time.monotonic()
        image = self.xlib.XGetImage(self.display, self.root, 0, 0, SCREEN[0], SCREEN[1], 0xFFFFFFFF, self.Z_PIXMAP)
        if not image:
            raise Failure("cannot read the screen")
        try:
            header = image.contents
            if (header.bits_per_pixel != 32 or header.byte_order != 0 or header.bytes_per_line != 4 * header.width
                    or (header.red_mask, header.green_mask, header.blue_mask) != (0xFF0000, 0xFF00, 0xFF)):
                raise Failure("the screen's pixels are not 32-bit BGRX")
            data = ctypes.string_at(header.data, header.bytes_per_line * header.height)
            width, height = header.width, header.height
        finally:
            image.contents.destroy_image(image)
        pixels = bytearray(3 * width * height)
        pixels[0::3], pixels[1::3], pixels[2::3] = data[2::4], data[1::4], data[0::4]
        return Frame(width, height, bytes(pixels), (taken + time.monotonic()) / 2)


def start_x_server(log):
    """An Xvfb of our own at the screen size Ardour needs; it picks a free display itself."""
    reader, writer = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(writer), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                               "-noreset", "-nolisten", "tcp"], pass_fds=(writer,), stdout=log, stderr=log,
                              start_new_session=True)
    os.close(writer)
    number = b""
    deadline = time.monotonic() + 30
    while not number.endswith(b"\n") and time.monotonic() < deadline and server.poll() is None:
        if select.select([reader], [], [], 0.5)[0]:
            chunk = os.read(reader, 16)
            if not chunk:
                break
            number += chunk
    os.close(reader)
    if not number.strip():
        stop(server)
        raise Failure("Xvfb did not start")
    return server, ":" + number.decode().strip()


def stop(process):
    """Ends a process started here, and what it started in its own session."""
    if process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except (PermissionError, ProcessLookupError):
        process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except (PermissionError, ProcessLookupError):
            process.kill()
        process.wait(timeout=10)


def xdotool(environment, *arguments):
    return subprocess.run(["xdotool", *arguments], env=environment, capture_output=True, text=True,
                          timeout=30).stdout.split()


def window_names(environment):
    names = []
    for window in xdotool(environment, "search", "--onlyvisible", "--name", "."):
        result = subprocess.run(["xdotool", "getwindowname", window], env=environment, capture_output=True,
                                text=True, timeout=30)
        names.append(result.stdout.strip())
    return [name for name in names if name]


def wait_for_session_window(environment, ardour, timeout):
    """The id of the editor window once Ardour has loaded the session."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if ardour.poll() is not None:
            raise Failure(f"Ardour exited with status {ardour.returncode} before it showed the session")
        windows = xdotool(environment, "search", "--onlyvisible", "--name", f"^{SESSION_NAME} - Ardour$")
        if windows:
            return windows[0]
        time.sleep(0.3)
    raise Failure(f"Ardour showed no session window within {timeout} s; its windows: {window_names(environment)}")


def near(colour, target, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, target))


def find_strip(frame):
    """The track's strip, from its colour bar: (left, right, bar top, bar bottom), or None."""
    for y in range(frame.height // 3):
        run_start = None
        for x in range(frame.width + 1):
            inside = x < frame.width and near(frame.rgb(x, y), TRACK_COLOUR, BAR_TOLERANCE)
            if inside and run_start is None:
                run_start = x
            elif not inside and run_start is not None:
                if x - run_start >= BAR_MIN_WIDTH:
                    # Ardour shades the bar darker towards its bottom.
                    left, right, bottom = run_start, x, y
                    while bottom + 1 < frame.height and BAR_HUE(frame.rgb((left + right) // 2, bottom + 1)):
                        bottom += 1
                    return left, right, y, bottom
                run_start = None
    return None


class HueTest:
    """Whether a pixel is in the plug-in's colours: its hue within the range,
    and saturated and bright enough not to be one of Ardour's greys."""

    def __init__(self, low, high):
        self.low, self.high, self.known = low, high, {}

    def __call__(self, rgb):
        answer = self.known.get(rgb)
        if answer is None:
            hue, saturation, value = colorsys.rgb_to_hsv(*(channel / 255 for channel in rgb))
            answer = self.low <= 360 * hue <= self.high and saturation >= MIN_SATURATION and value >= MIN_VALUE
            self.known[rgb] = answer
        return answer


BAR_HUE = HueTest(*(360 * colorsys.rgb_to_hsv(*(channel / 255 for channel in TRACK_COLOUR))[0] + offset
                    for offset in (-10, 10)))


def find_picture(frames, region, in_colours):
    """The largest patch of pixels in the plug-in's colours within the region,
    in any of the frames: (bounding box (left, top, right, bottom, exclusive),
    number of such pixels), or None. Pixels up to a cell apart belong to one
    patch, so that a picture with gaps in its colours still is one; a patch
    too small to be a picture (a meter's bar, say) is only chosen when no
    patch is large enough."""
    left, top, right, bottom = region
    cells = {}
    for y in range(top, bottom):
        for x in range(left, right):
            if any(in_colours(frame.rgb(x, y)) for frame in frames):
                cells.setdefault((x // CELL, y // CELL), []).append((x, y))

    patches, seen = [], set()
    for start in cells:
        if start in seen:
            continue
        seen.add(start)
        pending, pixels = [start], []
        while pending:
            cx, cy = pending.pop()
            pixels += cells[(cx, cy)]
            for neighbour in ((cx + dx, cy + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                if neighbour in cells and neighbour not in seen:
                    seen.add(neighbour)
                    pending.append(neighbour)
        xs, ys = [x for x, _ in pixels], [y for _, y in pixels]
        patches.append(((min(xs), min(ys), max(xs) + 1, max(ys) + 1), len(pixels)))
    if not patches:
        return None
    large = [patch for patch in patches
             if patch[0][2] - patch[0][0] >= MIN_PICTURE_SIZE[0] and patch[0][3] - patch[0][1] >= MIN_PICTURE_SIZE[1]]
    return max(large or patches, key=lambda patch: patch[1])


def changed_pixels(first, second, box):
    left, top, right, bottom = box
    count = 0
    for y in range(top, bottom):
        for x in range(left, right):
            if any(abs(a - b) > CHANGE_THRESHOLD for a, b in zip(first.rgb(x, y), second.rgb(x, y))):
                count += 1
    return count


def prepare_home(work, script_dir, lv2_bundle):
    home = work / "home"
    config = home / ".config/ardour7"
    (config / "scripts").mkdir(parents=True)
    # An empty .a7 tells Ardour its first-run wizard has been seen.
    (config / ".a7").touch()
    (config / "config").write_text(ENGINE_CONFIG)
    shutil.copy(script_dir / "wendle_test_tone.lua", config / "scripts")
    lv2 = work / "lv2"
    lv2.mkdir()
    (lv2 / Path(lv2_bundle).name).symlink_to(Path(lv2_bundle).resolve())
    environment = dict(os.environ, HOME=str(home), LV2_PATH=str(lv2))
    for variable in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY"):
        environment.pop(variable, None)
    return environment


def create_session(ardour_lua, script_dir, lv2_uri, session, environment, log):
    colour = "0x%02x%02x%02x" % TRACK_COLOUR
    result = subprocess.run([ardour_lua, str(script_dir / "mixer-session.lua"), str(session), SESSION_NAME, lv2_uri,
                             colour], env=environment, capture_output=True, text=True, timeout=120)
    log.write_text(result.stdout + result.stderr)
    if result.returncode != 0 or "done" not in result.stdout.split():
        raise Failure(f"ardour7-lua could not build the session (status {result.returncode}); see {log}:\n"
                      + (result.stdout + result.stderr)[-1500:])


def watch_mixer(ardour_path, session, environment, work, xlib):
    """Runs Ardour on the session and switches to its mixer; returns a
    screenshot before the transport starts, screenshots while the tone plays,
    the track's colour bar and how long Ardour took to show the session."""
    with open(work / "xvfb.log", "wb") as xvfb_log:
        server, display = start_x_server(xvfb_log)
    environment = dict(environment, DISPLAY=display)
    ardour, screen = None, None
    try:
        screen = Screen(xlib, display)
        with open(work / "ardour.log", "wb") as ardour_log:
            ardour = subprocess.Popen([ardour_path, "--no-splash", str(session)], env=environment,
                                      stdout=ardour_log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                      start_new_session=True)
        started = time.monotonic()
        window = wait_for_session_window(environment, ardour, 90)
        loaded = time.monotonic() - started

        # No window manager: place, size and focus the window here.
        xdotool(environment, "windowmove", window, "0", "0")
        xdotool(environment, "windowsize", window, str(SCREEN[0]), str(SCREEN[1]))
        xdotool(environment, "windowfocus", "--sync", window)
        xdotool(environment, "key", "alt+m")

        bar = None
        deadline = time.monotonic() + 20
        while bar is None and time.monotonic() < deadline:
            time.sleep(0.5)
            before = screen.capture()
            bar = find_strip(before)
        if bar is None:
            before.save_png(work / "mixer-missing.png")
            raise Failure(f"no strip in the track's colour in the mixer; see {work / 'mixer-missing.png'}; "
                          f"windows: {window_names(environment)}")
        # The mixer may still be settling its layout.
        time.sleep(1.0)
        before = screen.capture()
        bar = find_strip(before) or bar

        xdotool(environment, "key", "space")
        # The meters rise at once; the screenshots compared with each other
        # are taken once they have.
        time.sleep(0.7)
        playing = []
        for _ in range(PLAYING_FRAMES):
            playing.append(screen.capture())
            time.sleep(max(0.0, FRAME_INTERVAL - (time.monotonic() - playing[-1].taken)))
    finally:
        if screen:
            screen.close()
        if ardour:
            stop(ardour)
        stop(server)
    return before, playing, bar, loaded


def look_at_strip(before, playing, bar, hue_test):
    """Finds the picture in the strip under the bar and checks that it moves;
    returns what was seen, or raises Failure."""
    bar_left, bar_right, bar_top, bar_bottom = bar
    centre = (bar_left + bar_right) // 2
    left, right = max(0, centre - STRIP_HALF_WIDTH), min(before.width, centre + STRIP_HALF_WIDTH)
    region = (left, bar_bottom + 1, right, before.height - BELOW_STRIP)
    seen = {"region": region, "strip": (left, max(0, bar_top - 4), right, region[3])}

    found = find_picture(playing, region, hue_test)
    if found is None:
        raise Failure(f"no picture in the plug-in's colours in the strip at x {left}-{right}")
    box, coloured = found
    width, height = box[2] - box[0], box[3] - box[1]
    share = coloured / (width * height)
    if width < MIN_PICTURE_SIZE[0] or height < MIN_PICTURE_SIZE[1] or share < MIN_PICTURE_SHARE:
        raise Failure(f"only a {width} x {height} patch at ({box[0]}, {box[1]}), {share:.0%} in the plug-in's "
                      f"colours, where a picture was expected")
    seen["picture"] = found

    # Everything in the strip below the picture, the fader's meters among
    # it, stands still until the tone plays.
    seen["meter change"] = changed_pixels(before, playing[0], (left, box[3], right, region[3]))
    if seen["meter change"] < MIN_METER_CHANGE:
        raise Failure("the strip's meters did not move when the transport started: no audio reached the track")

    changes = []
    for index, earlier in enumerate(playing):
        for later in playing[index + 1:]:
            if later.taken - earlier.taken <= WITHIN:
                changes.append((later.taken - earlier.taken, changed_pixels(earlier, later, box)))
    seen["changes"] = changes
    if not any(count >= MIN_CHANGED_PIXELS for _, count in changes):
        raise Failure(f"the picture, {width} x {height} at ({box[0]}, {box[1]}), stands still while the tone "
                      f"plays: changed pixels between screenshots up to {WITHIN} s apart: "
                      f"{[count for _, count in changes]}")
    return seen


def parse_hues(text):
    low, _, high = text.partition("-")
    return float(low), float(high)


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("ardour")
    parser.add_argument("ardour_lua")
    parser.add_argument("script_dir", type=Path)
    parser.add_argument("lv2_bundle")
    parser.add_argument("lv2_uri")
    parser.add_argument("work", type=Path)
    parser.add_argument("--hue", type=parse_hues, default=WENDLE_HUES,
                        help="hues of the plug-in's picture in degrees, LOW-HIGH (default: Wendle's, %(default)s)")
    parser.add_argument("--screenshot", type=Path, help="write the strip with the picture to this PNG")
    arguments = parser.parse_args()

    tools = {name: shutil.which(name) for name in (arguments.ardour, arguments.ardour_lua, "Xvfb", "xdotool")}
    xlib = ctypes.util.find_library("X11")
    missing = [name for name, path in tools.items() if not path] + ([] if xlib else ["libX11"])
    if missing:
        print(f"SKIPPED: {', '.join(missing)} not found; bash scripts/setup.sh installs them")
        return SKIPPED

    work = arguments.work.resolve()
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)

    started = time.monotonic()
    playing = []
    try:
        environment = prepare_home(work, arguments.script_dir, arguments.lv2_bundle)
        # Ardour's editor opens a session only from a folder of the session's name.
        session = work / SESSION_NAME
        create_session(tools[arguments.ardour_lua], arguments.script_dir, arguments.lv2_uri, session, environment,
                       work / "session.log")
        before, playing, bar, loaded = watch_mixer(tools[arguments.ardour], session, environment, work, xlib)
        seen = look_at_strip(before, playing, bar, HueTest(*arguments.hue))
    except (Failure, OSError, subprocess.SubprocessError) as error:
        print(f"FAILED: {error}")
        if playing:
            before.save_png(work / "mixer-stopped.png")
            playing[0].save_png(work / "mixer-playing.png")
            print(f"the mixer before the tone and while it plays: {work / 'mixer-stopped.png'}, "
                  f"{work / 'mixer-playing.png'}")
        print(f"Ardour's output is in {work / 'ardour.log'}; {time.monotonic() - started:.1f} s in all")
        return 1

    before.save_png(work / "mixer-stopped.png")
    for index, frame in enumerate(playing):
        frame.save_png(work / f"mixer-playing-{index}.png")
    box, coloured = seen["picture"]
    print(f"Ardour showed the session after {loaded:.1f} s; the track's strip spans x "
          f"{seen['region'][0]}-{seen['region'][2]}")
    print(f"picture: {box[2] - box[0]} x {box[3] - box[1]} at ({box[0]}, {box[1]}), {coloured} pixels in the "
          f"plug-in's colours; below it {seen['meter change']} pixels changed when the tone started")
    print("changed pixels in the picture between screenshots: "
          + ", ".join(f"{count} in {gap:.2f} s" for gap, count in seen["changes"]))
    if arguments.screenshot:
        left, top, right, bottom = seen["strip"]
        playing[-1].save_png(arguments.screenshot, (left, top, right - left, bottom - top))
        print(f"wrote the strip to {arguments.screenshot}")
    print(f"screenshots in {work}; {time.monotonic() - started:.1f} s in all")
    return 0


if __name__ == "__main__":
    sys.exit(main())
