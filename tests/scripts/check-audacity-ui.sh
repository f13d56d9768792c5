#!/usr/bin/env bash
# Opens the built LV2 plug-in's dialog in Audacity, a GTK 3 host that cannot
# wrap X11 editors (its UI library finds none of its modules there), on a
# virtual display of its own: Audacity imports a short tone, selects it and
# opens the plug-in from the Effect menu, where it is the last entry. Passes
# when the dialog holds the editor at 600 x 400 and the editor has painted
# itself, and when applying the effect closes the dialog and Audacity goes on.
# Saves a screenshot of the dialog to SCREENSHOT.png where one is named and
# ImageMagick is installed.
# Exits 77 (skipped) where audacity, xdotool or Xvfb is missing.
#
#   check-audacity-ui.sh LV2_BUNDLE [SCREENSHOT.png]
set -uo pipefail

bundle="$(cd "$1" && pwd)"
screenshot="${2:-}"
if [ -n "$screenshot" ]; then
  screenshot="$(cd "$(dirname "$screenshot")" && pwd)/$(basename "$screenshot")"
fi
. "$(dirname "$0")/../support/own-x-server.sh"
skip_without audacity xdotool xwininfo xwd xwdtopnm Xvfb python3
rerun_on_own_x_server "$0" "$@"

scratch="$(mktemp -d)"
audacity_pid=""
cleanup() {
  if [ -n "$audacity_pid" ]; then
    kill -KILL "$audacity_pid" 2> /dev/null
    wait "$audacity_pid" 2> /dev/null
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# A home of its own, without the welcome dialog, keeping its projects here.
export HOME="$scratch/home"
mkdir -p "$HOME/.config/audacity" "$scratch/projects"
cat > "$HOME/.config/audacity/audacity.cfg" << EOF
PrefsVersion=1.1.1r1
[GUI]
ShowSplashScreen=0
[Version]
Major=3
Minor=2
Micro=4
[Directories]
TempDir=$scratch/projects
EOF

python3 - "$scratch/tone.wav" << 'EOF'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as tone:
    tone.setnchannels(2)
    tone.setsampwidth(2)
    tone.setframerate(44100)
    frames = (int(8000 * math.sin(2 * math.pi * 440 * i / 44100)) for i in range(44100))
    tone.writeframes(b"".join(struct.pack("<hh", s, s) for s in frames))
EOF

# Audacity adds a relative "lv2" folder to the LV2 path: it starts where there is none.
cd "$scratch"
LV2_PATH="$(dirname "$bundle")" audacity "$scratch/tone.wav" > "$scratch/audacity.log" 2>&1 &
audacity_pid=$!

fail() {
  echo "$1"
  xwininfo -root -tree | grep -v "has no name"
  cat "$scratch/audacity.log"
  exit 1
}

# The project window takes the file's name once the file is imported; a first
# start scans every plug-in on the machine.
project=""
for _ in $(seq 1 120); do
  project="$(xdotool search --onlyvisible --name '^tone$' 2> /dev/null | head -n 1)"
  if [ -n "$project" ] || ! kill -0 "$audacity_pid" 2> /dev/null; then
    break
  fi
  sleep 0.5
done
[ -n "$project" ] || fail "Audacity showed no project window"
sleep 1

xdotool windowfocus --sync "$project" key ctrl+a
sleep 0.5
xdotool key alt+c
sleep 1
xdotool key Up
sleep 0.5
xdotool key Return

# The editor's window: 600 x 400, inside the dialog named after the plug-in.
dialog=""
editor=""
for _ in $(seq 1 40); do
  sleep 0.25
  dialog="$(xdotool search --onlyvisible --name '^Wendle$' 2> /dev/null | head -n 1)"
  if [ -n "$dialog" ]; then
    editor="$(xwininfo -children -id "$dialog" -tree | grep -oE '^ +0x[0-9a-f]+ .* 600x400\+' | tail -n 1 | awk '{ print $1 }')"
    [ -n "$editor" ] && break
  fi
done
[ -n "$dialog" ] || fail "Audacity opened no dialog for Wendle"
[ -n "$editor" ] || fail "Audacity's dialog for Wendle holds no 600 x 400 editor: its generic controls instead"
sleep 1

# The editor paints its panels: a window of one colour has not.
xwd -silent -id "$editor" | xwdtopnm 2> /dev/null > "$scratch/editor.pnm"
colours="$(python3 - "$scratch/editor.pnm" << 'EOF'
import sys
data = open(sys.argv[1], "rb").read()
fields, position = [], 0
while len(fields) < 4:
    while data[position:position + 1].isspace():
        position += 1
    end = position
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[position:end])
    position = end
pixels = data[position + 1:]
print(len({pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3)}))
EOF
)"
[ "${colours:-0}" -ge 16 ] || fail "the editor shows $colours colours: it has not painted"

eval "$(xdotool getwindowgeometry --shell "$dialog")"
# GTK draws the dialog's own controls in a visual of its own, which only
# ImageMagick's capture takes apart from the root window's.
if [ -n "$screenshot" ] && command -v import > /dev/null; then
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$screenshot"
fi

# Apply, at the right of the dialog's button row, closes the dialog.
xdotool mousemove --window "$dialog" $((WIDTH - 40)) 22 click 1
for _ in $(seq 1 40); do
  sleep 0.25
  [ -z "$(xdotool search --onlyvisible --name '^Wendle$' 2> /dev/null)" ] && break
done
sleep 1
[ -z "$(xdotool search --onlyvisible --name '^Wendle$' 2> /dev/null)" ] || fail "Apply left the dialog open"
kill -0 "$audacity_pid" 2> /dev/null || fail "Audacity ended after the effect was applied"
[ -z "$(xdotool search --onlyvisible --name '^Debug report' 2> /dev/null)" ] || fail "Audacity crashed when the dialog closed"

echo "Audacity showed Wendle's editor at 600 x 400 ($colours colours), applied it and went on"
exit 0
