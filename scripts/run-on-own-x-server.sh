#!/usr/bin/env bash
# Runs a command on an X server of its own: a virtual one (Xvfb) that no
# other test's windows or input reach, which ends with the command. Unlike
# xvfb-run -a, two of these started at once never pick the same display
# number: the server chooses a free one itself (-displayfd).
#
#   run-on-own-x-server.sh COMMAND [ARGUMENT...]
set -uo pipefail

number_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$number_file" > /dev/null 2>&1 &
server_pid=$!
cleanup() {
  kill "$server_pid" 2> /dev/null
  wait "$server_pid" 2> /dev/null
  rm -f "$number_file"
}
trap cleanup EXIT

# The server writes its number, and a newline, once it accepts clients; a
# loaded machine may take seconds.
for _ in $(seq 1 300); do
  if [ "$(wc -l < "$number_file")" -gt 0 ]; then
    break
  fi
  if ! kill -0 "$server_pid" 2> /dev/null; then
    break
  fi
  sleep 0.1
done
number="$(head -n 1 "$number_file")"
if [ -z "$number" ]; then
  echo "Xvfb did not start" >&2
  exit 1
fi

DISPLAY=":$number" "$@"
