#!/usr/bin/env bash
# Sets up the machine, builds Wendle in Release (VST3, LV2, Standalone), installs
# the plug-ins for the current user and starts the Standalone app when a display
# is available.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build_dir="${WENDLE_BUILD_DIR:-build}"

scripts/build-lock.sh cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
scripts/build-lock.sh cmake --build "$build_dir" --target Wendle_All -j"$(nproc)"

artefacts="$build_dir/Wendle_artefacts/Release"
vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
mkdir -p "$vst3_dir" "$lv2_dir"
rm -rf "$vst3_dir/Wendle.vst3" "$lv2_dir/Wendle.lv2"
cp -R "$artefacts/VST3/Wendle.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/Wendle.lv2" "$lv2_dir/"

echo "Installed the VST3 plug-in to $vst3_dir/Wendle.vst3"
echo "Installed the LV2 plug-in to $lv2_dir/Wendle.lv2"
echo "Standalone app: $artefacts/Standalone/Wendle"

if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  exec "$artefacts/Standalone/Wendle"
fi
echo "No display: not starting the Standalone app."
