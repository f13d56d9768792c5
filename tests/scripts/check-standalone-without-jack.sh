#!/usr/bin/env bash
# Starts the Standalone app where no JACK server runs (under a server name no
# server has), on a virtual display of its own: its window must show, and the
# app must say nothing on the terminal, JACK's library included.
#
#   check-standalone-without-jack.sh APP
set -euo pipefail

app="$1"
source "$(dirname "$0")/../support/app-window.sh"

. "$(dirname "$0")/../support/own-x-server.sh"
rerun_on_own_x_server "$0" "$@"

work="$(mktemp -d)"
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2> /dev/null || true
    wait "$app_pid" 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

HOME="$work" JACK_DEFAULT_SERVER="wendle-no-server-$$" "$app" > "$work/app.log" 2>&1 &
app_pid=$!

window_shows() {
  xwininfo -root -tree | grep -q '"Wendle": ("Wendle"'
}
wait_for_app_window "$app_pid" "$work/app.log" 30 window_shows

# A moment for the audio device set-up that follows the window.
sleep 1
if [ -s "$work/app.log" ]; then
  echo "The app wrote this on the terminal:"
  cat "$work/app.log"
  exit 1
fi
echo "The app started on its own audio system, saying nothing, with no JACK server running."
