#!/usr/bin/env python3
"""Finds the plug-in editor at its default size in a picture of the app's
window (binary PPM) and prints its left, top, width and height.

The editor is where its own background shows: the light columns at the left
and right edges, the dark top bar between them and the empty left meter."""
import sys

EDITOR_WIDTH, EDITOR_HEIGHT = 600, 400

# Points of the editor's background and of the left meter's edges, with their
# colours; the meter's border pins the position to the pixel.
SIGNATURE = [
    ((2, 2), (0xB8, 0xD0, 0xEB)),
    ((250, 5), (0x2E, 0x3E, 0x40)),
    ((597, 2), (0xB8, 0xD0, 0xEB)),
    ((509, 150), (0xAC, 0xCB, 0xED)),
    ((510, 150), (0x2E, 0x3E, 0x40)),
    ((512, 150), (0x98, 0xC3, 0xF3)),
    ((525, 49), (0xB4, 0xCE, 0xEB)),
    ((525, 50), (0x2E, 0x3E, 0x40)),
    ((525, 52), (0x98, 0xC3, 0xF3)),
]
TOLERANCE = 6


def read_ppm(path):
    with open(path, "rb") as file:
        data = file.read()
    fields, position = [], 0
    while len(fields) < 4:
        while data[position : position + 1].isspace():
            position += 1
        if data[position : position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[position + 1 :]


def main():
    width, height, pixels = read_ppm(sys.argv[1])

    def matches(x, y, colour):
        offset = 3 * (y * width + x)
        return all(abs(pixels[offset + i] - colour[i]) <= TOLERANCE for i in range(3))

    for top in range(height - EDITOR_HEIGHT + 1):
        for left in range(width - EDITOR_WIDTH + 1):
            if all(matches(left + dx, top + dy, colour) for (dx, dy), colour in SIGNATURE):
                print(left, top, EDITOR_WIDTH, EDITOR_HEIGHT)
                return
    sys.exit(f"{sys.argv[1]}: no {EDITOR_WIDTH} x {EDITOR_HEIGHT} editor found")


if __name__ == "__main__":
    main()
