#!/usr/bin/env bash
# Builds Wendle for Windows (scripts/build-windows.sh) and tests it under Wine
# against the Linux build: the VST3 plug-in through a test host of our own
# built for both platforms (tests/windows/check-wine.py), and the Standalone
# app starting and quitting (tests/windows/check-standalone-wine.sh).
#
# The Linux plug-in and wendle-render come from the Release tree the test
# command builds first (WENDLE_BUILD_DIR, default build); they are built there
# when missing. The Windows tree is WENDLE_WINDOWS_BUILD_DIR (default
# build-windows); the editor as Wine shows it is left in it as wine-editor.png.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
windows_dir="${WENDLE_WINDOWS_BUILD_DIR:-build-windows}"
linux_dir="${WENDLE_BUILD_DIR:-build}"

bash scripts/build-windows.sh

# The test host, once for Windows and once for Linux.
scripts/build-lock.sh cmake -S tests/windows -B "$windows_dir/host-windows" \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/MinGW-w64.cmake" > /dev/null
scripts/build-lock.sh cmake --build "$windows_dir/host-windows" -j"$(nproc)" > /dev/null
scripts/build-lock.sh cmake -S tests/windows -B "$windows_dir/host-linux" > /dev/null
scripts/build-lock.sh cmake --build "$windows_dir/host-linux" -j"$(nproc)" > /dev/null

if [ ! -f "$linux_dir/CMakeCache.txt" ]; then
  scripts/build-lock.sh cmake -S . -B "$linux_dir" -DCMAKE_BUILD_TYPE=Release > /dev/null
fi
scripts/build-lock.sh cmake --build "$linux_dir" --target Wendle_VST3 wendle-render -j"$(nproc)" > /dev/null

linux_vst3="$linux_dir/Wendle_artefacts/Release/VST3/Wendle.vst3/Contents/x86_64-linux/Wendle.so"
windows_artefacts="$windows_dir/Wendle_artefacts/Release"
python3 tests/windows/check-wine.py "$windows_dir/wine-check" \
  "$windows_dir/host-linux/Vst3WineHost" "$windows_dir/host-windows/Vst3WineHost.exe" \
  "$linux_vst3" "$windows_artefacts/VST3/Wendle.vst3/Contents/x86_64-win/Wendle.vst3" \
  "$linux_dir/tools/render/wendle-render" resources/presets docs/screenshot.png "$windows_dir/wine-editor.png"

bash tests/windows/check-standalone-wine.sh "$windows_artefacts/Standalone/Wendle.exe" "$windows_dir/wine-standalone"
