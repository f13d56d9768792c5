#!/bin/sh
# Runs a test program as another x86-64 processor under qemu-user and tells it
# which versions of the block loops that processor must pick.
# Usage: run-as-processor.sh CPU EXPECTED-VERSIONS PROGRAM [ARGUMENTS...]
# Exits 77 (skipped) where qemu-x86_64 is missing.
cpu="$1"
expected="$2"
shift 2

if ! command -v qemu-x86_64 > /dev/null 2>&1; then
  echo "Skipped: qemu-x86_64 is missing, so the tests cannot run as a $cpu processor;" \
    "install Debian's qemu-user (scripts/setup.sh does)."
  exit 77
fi

WENDLE_EXPECTED_BLOCK_LOOPS="$expected" exec qemu-x86_64 -cpu "$cpu" "$@"
