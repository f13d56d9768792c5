#!/usr/bin/env bash
# Sets up the machine, builds Wendle with its tests and runs the whole suite:
# the sanitizer builds, the fuzzers' corpus replay with a short fuzzing run,
# and last the Release test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build_dir="${WENDLE_BUILD_DIR:-build}"

scripts/build-lock.sh cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DWENDLE_BUILD_TESTS=ON -DWENDLE_BUILD_BENCHMARKS=ON
scripts/build-lock.sh cmake --build "$build_dir" -j"$(nproc)"

bash scripts/sanitize.sh all
bash scripts/fuzz.sh --ci

# Editor tests need a display; a virtual one serves where there is none.
run_tests=(ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)")
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a "${run_tests[@]}"
else
  "${run_tests[@]}"
fi
