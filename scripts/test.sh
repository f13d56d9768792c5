#!/usr/bin/env bash
# Sets up the machine, builds Wendle with its tests and runs the whole suite:
# a build with the formats macOS and Windows make, the Windows build under
# Wine, the sanitizer builds, the fuzzers' corpus replay with a short fuzzing
# run, and last the Release test suite.
# Ends with a table of its stages and their times.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage-times.sh

WENDLE_STAGE_TIMES="$(mktemp)"
export WENDLE_STAGE_TIMES
trap 'print_stage_table "$WENDLE_STAGE_TIMES"; rm -f "$WENDLE_STAGE_TIMES"' EXIT

run_stage "setup" bash scripts/setup.sh

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build_dir="${WENDLE_BUILD_DIR:-build}"

build_release() {
  scripts/build-lock.sh cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DWENDLE_BUILD_TESTS=ON -DWENDLE_BUILD_BENCHMARKS=ON
  scripts/build-lock.sh cmake --build "$build_dir" -j"$(nproc)"
}
run_stage "Release: build" build_release

# macOS and Windows build the VST3 plug-in and the Standalone app only; the
# same CMake must configure and build that way. The hosted tests then load the
# VST3 plug-in, with no LV2 one to find; they are all this tree needs to build.
formats_dir="${WENDLE_FORMATS_BUILD_DIR:-build-vst3-standalone}"
build_formats() {
  scripts/build-lock.sh cmake -S . -B "$formats_dir" -DCMAKE_BUILD_TYPE=Release "-DWENDLE_FORMATS=VST3;Standalone" \
    -DWENDLE_BUILD_TESTS=ON -DWENDLE_BUILD_BENCHMARKS=OFF > /dev/null
  scripts/build-lock.sh cmake --build "$formats_dir" --target Wendle_All WendleHostTests -j"$(nproc)"
}
run_stage "VST3 + Standalone: build" build_formats
run_stage "VST3 + Standalone: hosted tests" ctest --test-dir "$formats_dir" -L hosted --output-on-failure

# The Windows build, cross-built with MinGW-w64 and checked under Wine against
# the Release build's plug-in and renderer (scripts/test-windows.sh).
run_stage "Windows (Wine): build and tests" bash scripts/test-windows.sh

bash scripts/sanitize.sh all
bash scripts/fuzz.sh --ci

# Editor tests need a display; a virtual one serves where there is none.
run_tests=(ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)")
if [ -z "${DISPLAY:-}" ]; then
  run_tests=(xvfb-run -a "${run_tests[@]}")
fi
run_stage "Release: tests" "${run_tests[@]}"
