#!/usr/bin/env python3
"""Runs the Standalone app on a virtual display, captures the editor with
scripts/screenshot.sh and checks that its background, knobs and meters show
their colours where the layout puts them.

    check-screenshot.py SCREENSHOT_SCRIPT STANDALONE_APP OUTPUT_PNG"""
import os
import subprocess
import sys

TOLERANCE = 4

SLATE = (0x2E, 0x3E, 0x40)
METER_BACKGROUND = (0x98, 0xC3, 0xF3)


def blend(top, bottom, fraction):
    return tuple(round(a + (b - a) * fraction) for a, b in zip(top, bottom))


def column(y):
    return blend((0xB8, 0xD0, 0xEB), METER_BACKGROUND, y / 400)


def centre(y):
    return blend((0x1B, 0x81, 0x8C), (0x16, 0x6B, 0x74), y / 400)


# (what, x, y, colour) in the editor's pixels at 600 x 400.
PROBES = [
    ("top bar", 250, 5, SLATE),
    ("top bar", 290, 45, SLATE),
    ("centre", 310, 75, centre(75)),
    ("centre", 300, 380, centre(380)),
    ("Depth knob's disc", 203, 142, SLATE),
    ("Frequency knob's disc", 395, 142, SLATE),
    ("Feedback knob's disc", 203, 312, SLATE),
    ("Phase knob's disc", 395, 312, SLATE),
    ("Mix knob's disc", 60, 332, SLATE),
    ("Trim knob's disc", 540, 332, SLATE),
    ("left meter's background", 525, 155, METER_BACKGROUND),
    ("right meter's background", 555, 155, METER_BACKGROUND),
    ("left meter's border", 510, 155, SLATE),
    ("right meter's border", 569, 155, SLATE),
]
PROBES += [("left column", 2, y, column(y)) for y in (5, 200, 370)]
PROBES += [("right column", 597, y, column(y)) for y in (5, 200, 370)]


def read_png(path):
    data = subprocess.run(["pngtopnm", path], check=True, capture_output=True).stdout
    magic, size, maxval, pixels = data.split(b"\n", 3)
    width, height = map(int, size.split())
    assert magic == b"P6" and maxval == b"255", "unexpected PPM header"
    return width, height, pixels


def main():
    script, app, output = sys.argv[1:4]
    environment = dict(os.environ, WENDLE_STANDALONE=app)
    subprocess.run(["bash", script, output], check=True, env=environment, timeout=120)

    width, height, pixels = read_png(output)
    if (width, height) != (600, 400):
        sys.exit(f"the editor is {width} x {height}, expected 600 x 400")

    failures = 0
    for what, x, y, expected in PROBES:
        offset = 3 * (y * width + x)
        actual = tuple(pixels[offset : offset + 3])
        if any(abs(a - e) > TOLERANCE for a, e in zip(actual, expected)):
            failures += 1
            print(f"{what} at ({x}, {y}): #{bytes(actual).hex()}, expected #{bytes(expected).hex()}")

    # The shadow under the top bar darkens the centre just below it.
    shadow = pixels[3 * (51 * width + 310) : 3 * (51 * width + 310) + 3]
    if sum(shadow) >= sum(centre(51)):
        failures += 1
        print(f"no shadow under the top bar: #{bytes(shadow).hex()}")

    if failures:
        print(f"{failures} of {len(PROBES) + 1} probes differ")
        return 1
    print(f"all {len(PROBES) + 1} probes match")
    return 0


if __name__ == "__main__":
    sys.exit(main())
