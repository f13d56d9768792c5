# Shell helpers for the checks that need tools of their own and run on an X
# server of their own. Source this file.

# skip_without TOOL...: exits 77 (skipped) when one of the tools is missing.
skip_without() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" > /dev/null; then
      echo "SKIPPED: $tool not found; install it (bash scripts/setup.sh) to run this test"
      exit 77
    fi
  done
}

# rerun_on_own_x_server SCRIPT ARG...: runs the script again with its
# arguments on a virtual display of its own, where no other test's window
# can pass for its own; returns at once in that second run.
rerun_on_own_x_server() {
  if [ -z "${WENDLE_CHECK_DISPLAY:-}" ]; then
    export WENDLE_CHECK_DISPLAY=1
    exec "$(dirname "${BASH_SOURCE[0]}")/../../scripts/run-on-own-x-server.sh" "$@"
  fi
}
