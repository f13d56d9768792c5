#!/usr/bin/env bash
# Builds the Debian package, checks its contents and dependencies, runs
# Debian's package checker on it and its debug-symbol package, renders its
# manual pages, unpacks it into a scratch root and loads the LV2 bundle and,
# when its host tests are given, the CLAP plug-in from there like a host does;
# then checks that a per-user install puts the manual pages where man finds
# them and the CLAP plug-in in ~/.clap.
set -euo pipefail

build_dir="$1"
tests_binary="$2"
lv2_uri="$3"
clap_tests_binary="${4:-}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

(cd "$build_dir" && cpack -G DEB -B "$scratch/out" > "$scratch/cpack.log") || { cat "$scratch/cpack.log"; exit 1; }
package="$(ls "$scratch"/out/*.deb)"
dbgsym="$(ls "$scratch"/out/*-dbgsym_*.ddeb)"
echo "packages: $(basename "$package") $(basename "$dbgsym")"

contents="$(dpkg-deb -c "$package" | awk '{ print $6 }')"
expected=(
  ./usr/bin/Wendle
  ./usr/lib/vst3/Wendle.vst3/Contents/x86_64-linux/Wendle.so
  ./usr/lib/lv2/Wendle.lv2/Wendle.so
  ./usr/lib/lv2/Wendle.lv2/WendleGtk3Ui.so
  ./usr/lib/lv2/Wendle.lv2/manifest.ttl
  ./usr/lib/lv2/Wendle.lv2/dsp.ttl
  ./usr/lib/lv2/Wendle.lv2/ui.ttl
  ./usr/lib/lv2/Wendle.lv2/presets.ttl
  ./usr/share/applications/wendle.desktop
  ./usr/share/icons/hicolor/scalable/apps/wendle.svg
  ./usr/share/man/man1/Wendle.1.gz
  ./usr/share/doc/wendle/copyright
  ./usr/share/doc/wendle/changelog.gz
)
if [ -n "$clap_tests_binary" ]; then
  expected+=(./usr/lib/clap/Wendle.clap)
fi
if [ -e "$build_dir/tools/render/wendle-render" ]; then
  expected+=(./usr/bin/wendle-render ./usr/share/man/man1/wendle-render.1.gz)
fi

status=0
for path in "${expected[@]}"; do
  if ! grep -qxF "$path" <<< "$contents"; then
    echo "missing from the package: $path"
    status=1
  fi
done
if grep -v -E '^\./usr/(bin|lib/vst3|lib/lv2|lib/clap|share/applications|share/icons|share/doc|share/man)(/|$)|^\./(usr/(lib|share)?/?)?$' <<< "$contents"; then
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

# Debian's package checker finds no error and no warning, except these:
# - debug-file-with-no-debug-symbols, in the debug-symbol package only, and only
#   when the build has no debug information: the Release tree the tests use is
#   built without -g, to keep builds quick on small machines, so its debug files
#   hold the symbol tables alone (names for backtraces). A RelWithDebInfo tree,
#   the one to package from, must pass without it.
allowed_tags=()
if ! readelf --section-headers "$build_dir"/Wendle_artefacts/*/Standalone/Wendle 2> /dev/null | grep -q '\.debug_info'; then
  allowed_tags+=(debug-file-with-no-debug-symbols)
fi
lintian_args=(--fail-on error,warning)
if [ ${#allowed_tags[@]} -gt 0 ]; then
  lintian_args+=(--suppress-tags "$(IFS=,; echo "${allowed_tags[*]}")")
fi
echo "lintian ${lintian_args[*]}"
if ! lintian "${lintian_args[@]}" "$package" "$dbgsym" 2> "$scratch/lintian.err"; then
  cat "$scratch/lintian.err"
  echo "lintian reports errors or warnings (above)"
  status=1
fi

root="$scratch/root"
dpkg -x "$package" "$root"

# Both manual pages render without a complaint from the formatter and name
# their program and its options. The locale is one every Debian system has, so
# that man has nothing to say about it either.
for page in Wendle wendle-render; do
  file="$root/usr/share/man/man1/$page.1.gz"
  [ -e "$file" ] || continue
  if ! rendered="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2> "$scratch/man.err")"; then
    echo "man -l cannot render $page.1.gz"
    status=1
  elif [ -s "$scratch/man.err" ]; then
    cat "$scratch/man.err"
    echo "man -l complains about $page.1.gz (above)"
    status=1
  fi
  for text in NAME "$page - " SYNOPSIS --help --version COPYRIGHT; do
    if ! grep -qF -- "$text" <<< "$rendered"; then
      echo "the rendered page $page(1) lacks \"$text\""
      status=1
    fi
  done
done

if ! LV2_PATH="$root/usr/lib/lv2" lv2ls | grep -qxF "$lv2_uri"; then
  echo "lv2ls does not list $lv2_uri from the unpacked package"
  status=1
fi

WENDLE_TEST_LV2_BUNDLE="$root/usr/lib/lv2/Wendle.lv2" "$tests_binary" --gtest_filter='Formats/HostedPlugin.*/LV2' || status=1

if [ -n "$clap_tests_binary" ]; then
  WENDLE_TEST_CLAP_FILE="$root/usr/lib/clap/Wendle.clap" "$clap_tests_binary" \
    --gtest_filter='ClapDescriptor.*:ClapParams.*:Channels/ClapSound.*' || status=1
fi

# The package carries the corrected LV2 description.
python3 "$(dirname "$0")/check-lv2-description.py" "$root/usr/lib/lv2/Wendle.lv2" "$lv2_uri" || status=1

# A per-user install puts the manual pages under ~/.local/share/man, where man
# looks once ~/.local/bin is on the PATH.
home="$scratch/home"
HOME="$home" cmake --install "$build_dir" --prefix "$home/.local" > /dev/null
for page in Wendle wendle-render; do
  [ -e "$home/.local/bin/$page" ] || continue
  found="$(env -u MANPATH LC_ALL=C.UTF-8 HOME="$home" PATH="$home/.local/bin:/usr/bin:/bin" man -w "$page" 2> /dev/null || true)"
  if [ "$found" != "$home/.local/share/man/man1/$page.1.gz" ]; then
    echo "man -w $page finds \"$found\" after a per-user install, not ~/.local/share/man/man1/$page.1.gz"
    status=1
  fi
done

if [ -n "$clap_tests_binary" ] && [ ! -f "$home/.clap/Wendle.clap" ]; then
  echo "a per-user install puts no Wendle.clap in ~/.clap"
  status=1
fi

exit $status
