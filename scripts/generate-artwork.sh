#!/usr/bin/env bash
# Renders the editor's pictures from the SVG drawings in resources/artwork/ to the PNGs in
# resources/images/ that the plug-in embeds. The PNGs are committed; this is only needed
# after changing a drawing. Needs rsvg-convert (Debian package librsvg2-bin) and python3.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
src="$repo/resources/artwork"
out="$repo/resources/images"

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "rsvg-convert not found: install it with 'apt-get install librsvg2-bin'" >&2
  exit 1
fi

mkdir -p "$out"

# name width height
pictures=(
  "logo 1080 1080"
  "wordmark 932 333"
  "power 1080 1080"
  "sparkles 1080 1080"
)

for entry in "${pictures[@]}"; do
  read -r name width height <<<"$entry"
  # No background colour: everything outside the drawing stays fully transparent.
  rsvg-convert --format=png --width="$width" --height="$height" \
    --output="$out/$name.png" "$src/$name.svg"
done

# Check every PNG: stated size, 8-bit RGBA, transparent corners.
python3 - "$out" "${pictures[@]}" <<'PY'
import struct, sys, zlib

out, entries = sys.argv[1], sys.argv[2:]

def pixels(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    return header, zlib.decompress(idat)

def unfiltered_rows(raw, width, height):
    stride, prev = width * 4, bytearray(width * 4)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        yield row
        prev = row

failed = False
for entry in entries:
    name, width, height = entry.split()
    width, height = int(width), int(height)
    path = f"{out}/{name}.png"
    (w, h, depth, colour, _, _, interlace), raw = pixels(path)
    problems = []
    if (w, h) != (width, height):
        problems.append(f"size {w}x{h}, expected {width}x{height}")
    if (depth, colour, interlace) != (8, 6, 0):
        problems.append(f"bit depth {depth}, colour type {colour}, interlace {interlace}: expected 8-bit RGBA")
    if not problems:
        rows = list(unfiltered_rows(raw, w, h))
        corners = [rows[0][3], rows[0][w * 4 - 1], rows[-1][3], rows[-1][w * 4 - 1]]
        if any(corners):
            problems.append(f"corner alpha {corners}, expected all 0")
    size = len(open(path, "rb").read())
    print(f"{name}.png: {w}x{h}, {size} bytes" + ("" if not problems else " -- " + "; ".join(problems)))
    failed = failed or bool(problems)
sys.exit(1 if failed else 0)
PY
