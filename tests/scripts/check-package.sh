#!/usr/bin/env bash
# Builds the Debian package, checks its contents and dependencies, unpacks it
# into a scratch root and loads the LV2 bundle from there like a host does.
set -euo pipefail

build_dir="$1"
tests_binary="$2"
lv2_uri="$3"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

(cd "$build_dir" && cpack -G DEB -B "$scratch/out" > "$scratch/cpack.log") || { cat "$scratch/cpack.log"; exit 1; }
package="$(ls "$scratch"/out/*.deb)"
echo "package: $(basename "$package")"

contents="$(dpkg-deb -c "$package" | awk '{ print $6 }')"
expected=(
  ./usr/bin/Wendle
  ./usr/lib/vst3/Wendle.vst3/Contents/x86_64-linux/Wendle.so
  ./usr/lib/lv2/Wendle.lv2/libWendle.so
  ./usr/lib/lv2/Wendle.lv2/manifest.ttl
  ./usr/lib/lv2/Wendle.lv2/dsp.ttl
  ./usr/share/applications/wendle.desktop
  ./usr/share/icons/hicolor/scalable/apps/wendle.svg
)
if [ -e "$build_dir/tools/render/wendle-render" ]; then
  expected+=(./usr/bin/wendle-render)
fi

status=0
for path in "${expected[@]}"; do
  if ! grep -qxF "$path" <<< "$contents"; then
    echo "missing from the package: $path"
    status=1
  fi
done
if grep -v -E '^\./usr/(bin|lib/vst3|lib/lv2|share/applications|share/icons|share/doc)(/|$)|^\./(usr/(lib|share)?/?)?$' <<< "$contents"; then
  echo "unexpected paths in the package (above)"
  status=1
fi

depends="$(dpkg-deb -f "$package" Depends)"
echo "depends: $depends"
for library in libc6 libstdc++6 libasound2 libfreetype6 libx11-6; do
  if ! grep -q "$library" <<< "$depends"; then
    echo "missing dependency: $library"
    status=1
  fi
done

root="$scratch/root"
dpkg -x "$package" "$root"

if ! LV2_PATH="$root/usr/lib/lv2" lv2ls | grep -qxF "$lv2_uri"; then
  echo "lv2ls does not list $lv2_uri from the unpacked package"
  status=1
fi

WENDLE_TEST_LV2_BUNDLE="$root/usr/lib/lv2/Wendle.lv2" "$tests_binary" --gtest_filter='Formats/HostedPlugin.*/LV2' || status=1

# The package carries the corrected LV2 description.
python3 "$(dirname "$0")/check-lv2-description.py" "$root/usr/lib/lv2/Wendle.lv2" "$lv2_uri" || status=1

exit $status
