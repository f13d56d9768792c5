#!/usr/bin/env bash
# Opens the built LV2 plug-in with its editor in jalv.gtk3, a real LV2 host,
# on JACK's dummy backend and a virtual display of its own, where no other
# test's window can pass for the editor: once with the editor jalv picks, the
# GTK 3 widget, and once with the X11 editor, which jalv embeds in its GTK
# window through suil. Passes when each time jalv runs until it is told to
# quit, its window holds the editor at 600 x 400, the library expected to
# show it is loaded and the other one is not, and jalv exits cleanly.
# Exits 77 (skipped) where jalv.gtk3, jackd or Xvfb is missing.
#
#   check-jalv-ui.sh LV2_BUNDLE LV2_URI
set -uo pipefail

bundle="$1"
uri="$2"
. "$(dirname "$0")/../support/own-x-server.sh"
skip_without jalv.gtk3 jackd xwininfo Xvfb
rerun_on_own_x_server "$0" "$@"

. "$(dirname "$0")/start-dummy-jack.sh" wendle-jalv

# open_editor SHOWN_BY NOT_LOADED [JALV_OPTION...]: runs jalv with the editor
# and checks it, and which of the two libraries showed it.
open_editor() {
  local shown_by="$1" not_loaded="$2"
  shift 2
  LV2_PATH="$(cd "$bundle/.." && pwd)" jalv.gtk3 -c mix=77 "$@" "$uri" > "$scratch/jalv.log" 2>&1 &
  local jalv_pid=$!

  # The editor is a child window of 600 x 400 somewhere under jalv's window.
  local found=0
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

  local status=0
  if [ $found -eq 0 ]; then
    echo "no 600 x 400 editor window appeared"
    xwininfo -root -tree
    status=1
  elif ! grep -q "/$shown_by\$" "/proc/$jalv_pid/maps" || grep -q "/$not_loaded\$" "/proc/$jalv_pid/maps"; then
    echo "expected jalv to show the editor through $shown_by, without $not_loaded"
    status=1
  fi
  if kill -0 "$jalv_pid" 2> /dev/null; then
    kill -TERM "$jalv_pid"
    wait "$jalv_pid"
    local code=$?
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
    echo "jalv.gtk3 embedded the editor through $shown_by at 600 x 400 and quit cleanly"
  fi
  return $status
}

status=0
open_editor WendleGtk3Ui.so libsuil_x11_in_gtk3.so || status=1
open_editor libsuil_x11_in_gtk3.so WendleGtk3Ui.so --ui-uri="$uri#ui" || status=1
exit $status
