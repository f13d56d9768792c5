#!/usr/bin/env bash
# Takes a picture of the plug-in window: runs the built Standalone app on a
# virtual display of its own, captures its window and writes the editor's part
# of it as PNG.
#
#   scripts/screenshot.sh [output.png]        default: docs/screenshot.png
#
# WENDLE_STANDALONE names the app (default: the Release build in build/).
# Needs xvfb, x11-apps, x11-utils, netpbm and python3 (scripts/setup.sh).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="$(realpath -m "${1:-$repo/docs/screenshot.png}")"
app="${WENDLE_STANDALONE:-$repo/build/Wendle_artefacts/Release/Standalone/Wendle}"

if [ ! -x "$app" ]; then
  echo "No Standalone app at $app: build the Wendle_Standalone target first." >&2
  exit 1
fi

# A display of our own, so no other window can overlap the one captured.
if [ -z "${WENDLE_SCREENSHOT_DISPLAY:-}" ]; then
  export WENDLE_SCREENSHOT_DISPLAY=1
  exec "$repo/scripts/run-on-own-x-server.sh" "$0" "$output"
fi

work="$(mktemp -d)"
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh home: the app starts with its default settings and window size and
# leaves nothing behind.
HOME="$work" "$app" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 1 120); do
  window="$(xwininfo -root -tree | awk '/"Wendle": \("Wendle"/ { print $1; exit }')"
  [ -n "$window" ] && break
  if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "The app stopped before showing its window:" >&2
    cat "$work/app.log" >&2
    exit 1
  fi
  sleep 0.25
done

if [ -z "$window" ]; then
  echo "The app showed no window within 30 seconds." >&2
  exit 1
fi

# Time for the first paint and the first ticks of the editor's timer.
sleep 1.5

xwd -silent -id "$window" | xwdtopnm >"$work/window.ppm" 2>/dev/null
read -r left top width height < <(python3 "$repo/scripts/find-editor.py" "$work/window.ppm")
mkdir -p "$(dirname "$output")"
pamcut -left "$left" -top "$top" -width "$width" -height "$height" "$work/window.ppm" | pnmtopng >"$output" 2>/dev/null
echo "Wrote $output"
