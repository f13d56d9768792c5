#!/usr/bin/env bash
# Takes the picture of Wendle in Ardour's mixer: runs the Ardour mixer test on
# the built LV2, which opens Ardour's own window on a virtual display of its
# own, and writes the track's mixer strip, with Wendle's picture moving in it
# while a test tone plays, as PNG.
#
#   scripts/ardour-mixer-screenshot.sh [output.png]   default: docs/ardour-mixer-strip.png
#
# WENDLE_LV2 names the bundle (default: the Release build in build/).
# Needs Ardour, xvfb, xdotool and python3 (scripts/setup.sh).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="$(realpath -m "${1:-$repo/docs/ardour-mixer-strip.png}")"
bundle="${WENDLE_LV2:-$repo/build/Wendle_artefacts/Release/LV2/Wendle.lv2}"
uri="$(sed -n 's/^set(WENDLE_LV2_URI "\(.*\)")$/\1/p' "$repo/CMakeLists.txt")"

if [ ! -f "$bundle/manifest.ttl" ]; then
  echo "No LV2 bundle at $bundle: build the Wendle_LV2 target first." >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$(dirname "$output")"
python3 "$repo/tests/scripts/check-ardour-mixer.py" --screenshot "$output" \
  ardour ardour7-lua "$repo/tests/hosts/ardour" "$bundle" "$uri" "$work/ardour-mixer"
