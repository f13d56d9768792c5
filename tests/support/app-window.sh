# Shell helpers for the checks that start an app and wait for its window.
# Source this file.

# wait_for_app_window PID LOG SECONDS COMMAND...: polls COMMAND, which tells
# whether the app's window shows, four times a second. Returns when it does;
# ends the check, with the app's LOG, when the app stops first or SECONDS pass.
wait_for_app_window() {
  local pid="$1" log="$2" seconds="$3"
  shift 3
  local try
  for try in $(seq 1 $((seconds * 4))); do
    if "$@"; then
      return 0
    fi
    if ! kill -0 "$pid" 2> /dev/null; then
      echo "The app stopped before showing its window:"
      cat "$log"
      exit 1
    fi
    sleep 0.25
  done
  echo "The app showed no window within $seconds seconds."
  exit 1
}
