#!/usr/bin/env bash
# Sets up the machine, builds Wendle in Release (VST3, LV2, Standalone and
# wendle-render), installs it for the current user, renders the demo clip
# through every factory preset and starts the Standalone app when a display is
# available.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build_dir="${WENDLE_BUILD_DIR:-build}"
prefix="$HOME/.local"

scripts/build-lock.sh cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
scripts/build-lock.sh cmake --build "$build_dir" --target Wendle_All wendle-render WendleDocs -j"$(nproc)"
cmake --install "$build_dir" --prefix "$prefix" > /dev/null

echo "Installed the VST3 plug-in to $HOME/.vst3/Wendle.vst3"
echo "Installed the LV2 plug-in to $HOME/.lv2/Wendle.lv2"
echo "Installed the CLAP plug-in to $HOME/.clap/Wendle.clap"
echo "Installed the Standalone app and wendle-render to $prefix/bin"
echo "Installed their manual pages to $prefix/share/man (man Wendle, man wendle-render)"

bash scripts/render-demo.sh "$prefix/bin/wendle-render" "$build_dir/demo-renders"

if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  exec "$prefix/bin/Wendle"
fi
echo "No display: not starting the Standalone app ($prefix/bin/Wendle)."
