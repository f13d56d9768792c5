#!/usr/bin/env bash
# Sets up the machine, builds Wendle with its tests and runs the whole suite:
# a build with the formats macOS and Windows make, the sanitizer builds, the
# fuzzers' corpus replay with a short fuzzing run, and last the Release test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build_dir="${WENDLE_BUILD_DIR:-build}"

scripts/build-lock.sh cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DWENDLE_BUILD_TESTS=ON -DWENDLE_BUILD_BENCHMARKS=ON
scripts/build-lock.sh cmake --build "$build_dir" -j"$(nproc)"

# macOS and Windows build the VST3 plug-in and the Standalone app only; the
# same CMake must configure and build that way, plug-in and tests. The hosted
# tests then load the VST3 plug-in, with no LV2 one to find.
formats_dir="${WENDLE_FORMATS_BUILD_DIR:-build-vst3-standalone}"
scripts/build-lock.sh cmake -S . -B "$formats_dir" -DCMAKE_BUILD_TYPE=Release "-DWENDLE_FORMATS=VST3;Standalone" \
  -DWENDLE_BUILD_TESTS=ON -DWENDLE_BUILD_BENCHMARKS=OFF > /dev/null
scripts/build-lock.sh cmake --build "$formats_dir" --target Wendle_All WendleTests WendleHostTests -j"$(nproc)"
ctest --test-dir "$formats_dir" -L hosted --output-on-failure

bash scripts/sanitize.sh all
bash scripts/fuzz.sh --ci

# Editor tests need a display; a virtual one serves where there is none.
run_tests=(ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)")
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a "${run_tests[@]}"
else
  "${run_tests[@]}"
fi
