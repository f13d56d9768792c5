#!/usr/bin/env bash
# Starts the Windows Standalone app under Wine on an X server of its own, in a
# fresh Wine prefix: its window must show, and asked to close as Windows asks
# a window (WM_CLOSE, through Wine's taskkill), the app must quit by itself
# with status 0.
#
#   check-standalone-wine.sh APP.exe WORK-DIR
set -euo pipefail

app="$(realpath "$1")"
work="$(realpath -m "$2")"
source "$(dirname "$0")/../support/app-window.sh"

. "$(dirname "$0")/../support/own-x-server.sh"
rerun_on_own_x_server "$0" "$app" "$work"

wine="${WINE:-/usr/lib/wine/wine64}"
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all

app_pid=""
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2> /dev/null; then
    kill "$app_pid" 2> /dev/null || true
    wait "$app_pid" 2> /dev/null || true
  fi
  "$(dirname "$wine")/wineserver" -k 2> /dev/null || true
}
trap cleanup EXIT

"$wine" "$app" > "$work/app.log" 2>&1 &
app_pid=$!

# A new prefix is made first, which takes a while on a loaded machine.
window_shows() {
  xdotool search --name '^Wendle$' > /dev/null 2>&1
}
wait_for_app_window "$app_pid" "$work/app.log" 120 window_shows

# Time for the audio device set-up that follows the window.
sleep 2
"$wine" taskkill /IM Wendle.exe > "$work/taskkill.log" 2>&1

status=""
for _ in $(seq 1 60); do
  if ! kill -0 "$app_pid" 2> /dev/null; then
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    break
  fi
  sleep 0.5
done
if [ -z "$status" ]; then
  echo "The app did not quit within 30 seconds of being asked to close."
  exit 1
fi
if [ "$status" != 0 ]; then
  echo "The app quit with status $status:"
  cat "$work/app.log"
  exit 1
fi
echo "The Standalone app showed its window under Wine and quit cleanly when closed."
