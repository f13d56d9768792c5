#!/usr/bin/env bash
# Installs the build under a scratch prefix and for a scratch user, and checks
# that both LV2 bundles carry the whole description: lv2_validate, and the
# lilv host's tests when they are built.
set -euo pipefail

build_dir="$1"
lv2_uri="$2"
here="$(cd "$(dirname "$0")" && pwd)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build_dir" --prefix "$scratch/system" > /dev/null
mkdir -p "$scratch/home"
HOME="$scratch/home" cmake --install "$build_dir" --prefix "$scratch/home/.local" > /dev/null

status=0
for bundle in "$scratch/system/lib/lv2/Wendle.lv2" "$scratch/home/.lv2/Wendle.lv2"; do
  echo "$bundle:"
  python3 "$here/check-lv2-description.py" "$bundle" "$lv2_uri" || status=1
  if [ -x "$build_dir/tests/WendleLv2HostTests" ]; then
    WENDLE_TEST_LV2_BUNDLE="$bundle" "$build_dir/tests/WendleLv2HostTests" --gtest_brief=1 || status=1
  fi
done
exit $status
