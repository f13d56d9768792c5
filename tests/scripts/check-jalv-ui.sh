#!/usr/bin/env bash
# Opens the built LV2 plug-in with its editor in jalv.gtk3, a real LV2 host
# that embeds X11 editors in its GTK window through suil, on JACK's dummy
# backend and a virtual display of its own, where no other test's window can
# pass for the editor. Passes when jalv runs until it is told to quit, its
# window holds the editor at 600 x 400, and it exits cleanly.
# Exits 77 (skipped) where jalv.gtk3, jackd or Xvfb is missing.
#
#   check-jalv-ui.sh LV2_BUNDLE LV2_URI
set -uo pipefail

bundle="$1"
uri="$2"
for tool in jalv.gtk3 jackd xwininfo Xvfb; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIPPED: $tool not found; install it (bash scripts/setup.sh) to run this test"
    exit 77
  fi
done
if [ -z "${WENDLE_CHECK_DISPLAY:-}" ]; then
  export WENDLE_CHECK_DISPLAY=1
  exec "$(dirname "$0")/../../scripts/run-on-own-x-server.sh" "$0" "$@"
fi

. "$(dirname "$0")/start-dummy-jack.sh" wendle-jalv

LV2_PATH="$(cd "$bundle/.." && pwd)" jalv.gtk3 -c mix=77 "$uri" > "$scratch/jalv.log" 2>&1 &
jalv_pid=$!

# The editor is a child window of 600 x 400 somewhere under jalv's window.
found=0
for _ in $(seq 1 40); do
  sleep 0.25
  if ! kill -0 "$jalv_pid" 2> /dev/null; then
    break
  fi
  if xwininfo -root -tree | grep -qE '600x400\+[0-9]+\+[0-9]+ +\+'; then
    found=1
    break
  fi
done
sleep 1

status=0
if [ $found -eq 0 ]; then
  echo "no 600 x 400 editor window appeared"
  xwininfo -root -tree
  status=1
fi
if kill -0 "$jalv_pid" 2> /dev/null; then
  kill -TERM "$jalv_pid"
  wait "$jalv_pid"
  code=$?
  if [ $code -ne 0 ] && [ $code -ne 143 ]; then
    echo "jalv.gtk3 exited with status $code"
    status=1
  fi
else
  wait "$jalv_pid"
  echo "jalv.gtk3 ended by itself with status $?"
  status=1
fi
if [ $status -ne 0 ]; then
  cat "$scratch/jalv.log" "$scratch/jackd.log"
else
  echo "jalv.gtk3 embedded the editor at 600 x 400 and quit cleanly"
fi
exit $status
