#!/usr/bin/env bash
# Cross-builds Wendle for 64-bit Windows on Debian with MinGW-w64: the VST3
# plug-in and the Standalone app, linked statically so that they need only the
# DLLs every Windows has, packed into one zip:
#
#   scripts/build-windows.sh        build-windows/Wendle-<version>-windows-x64.zip
#
# Debian's framework package brings no image codecs and Debian has no MinGW
# libpng or libjpeg, so both are built here as static libraries from Debian's
# own source packages, once per build tree (build-windows/deps).
#
# WENDLE_WINDOWS_BUILD_DIR names the build tree (default build-windows).
# WENDLE_WINDOWS_TARGETS names extra targets to build in it.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"

bash scripts/setup.sh mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev \
  wine64 dpkg-dev

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build_dir="$(realpath -m "${WENDLE_WINDOWS_BUILD_DIR:-build-windows}")"
toolchain="$repo/cmake/MinGW-w64.cmake"
deps="$build_dir/deps"
prefix="$deps/prefix"
mkdir -p "$deps/src"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Source packages come from the mirrors the machine already uses: each
# "deb" entry gets its "deb-src" twin once, when no source entry answers.
enable_source_packages() {
  if [ -n "$(apt-cache showsrc libpng1.6 2>/dev/null)" ]; then
    return
  fi
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    [[ "$file" == */wendle-deb-src.sources ]] && continue
    sed -n 's/^Types: deb$/Types: deb-src/; p' "$file"
    echo
  done | as_root tee /etc/apt/sources.list.d/wendle-deb-src.sources > /dev/null
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list | as_root tee /etc/apt/sources.list.d/wendle-deb-src.list > /dev/null
  fi
  as_root apt-get update -qq
}

# fetch_source PACKAGE: unpacks Debian's source of PACKAGE under deps/src and
# prints its folder.
fetch_source() {
  local package="$1" folder
  folder="$(find "$deps/src" -maxdepth 1 -type d -name "${package}-*" | head -n 1)"
  if [ -z "$folder" ]; then
    enable_source_packages
    # Newest first; a mirror may list a version whose files it does not hold.
    local version
    for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -r -V); do
      (cd "$deps/src" && apt-get source -qq "$package=$version" > /dev/null 2>&1) && break
    done
    folder="$(find "$deps/src" -maxdepth 1 -type d -name "${package}-*" | head -n 1)"
  fi
  [ -n "$folder" ] || { echo "Could not fetch the source of $package" >&2; exit 1; }
  echo "$folder"
}

# build_static_library NAME SOURCE CMAKE-OPTIONS...: configures, builds and
# installs a static MinGW library into deps/prefix, unless an earlier run did.
build_static_library() {
  local name="$1" source="$2"
  shift 2
  [ -f "$deps/$name.done" ] && return
  scripts/build-lock.sh cmake -S "$source" -B "$deps/build-$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" > /dev/null
  scripts/build-lock.sh cmake --build "$deps/build-$name" -j"$(nproc)" > /dev/null
  cmake --install "$deps/build-$name" > /dev/null
  touch "$deps/$name.done"
}

build_static_library libpng "$(fetch_source libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DZLIB_USE_STATIC_LIBS=ON
jpeg_source="$(fetch_source libjpeg-turbo)"
build_static_library libjpeg "$jpeg_source" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
# The framework asks for libjpeg's internal declarations too, which Debian's
# libjpeg-dev installs and the library's own install leaves out.
[ -f "$prefix/include/jpegint.h" ] || cp "$jpeg_source/jpegint.h" "$prefix/include/"

# libjpeg's Windows configuration leaves its boolean type to <windows.h> when
# that came first; the framework includes the header inside a namespace of
# its own after <windows.h> and needs the type declared there as well.
# Patched once, so that the header keeps its time and nothing rebuilds.
if grep -q '^#ifndef __RPCNDR_H__' "$prefix/include/jconfig.h"; then
  sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
    "$prefix/include/jconfig.h"
fi
grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h"

scripts/build-lock.sh cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_ROOT_PATH="$prefix" \
  -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 "-DWENDLE_FORMATS=VST3;Standalone" \
  -DWENDLE_BUILD_TESTS=OFF -DWENDLE_BUILD_BENCHMARKS=OFF "$@" > /dev/null
# shellcheck disable=SC2086 # a list of target names
scripts/build-lock.sh cmake --build "$build_dir" --target Wendle_VST3 Wendle_Standalone ${WENDLE_WINDOWS_TARGETS:-} \
  -j"$(nproc)"

# The zip holds the plug-in's bundle folder and the app side by side.
artefacts="$build_dir/Wendle_artefacts/Release"
version="$(sed -n 's/^project(Wendle VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
zip="$build_dir/Wendle-$version-windows-x64.zip"
staging="$build_dir/zip"
rm -rf "$staging" "$zip"
mkdir -p "$staging"
cp -r "$artefacts/VST3/Wendle.vst3" "$staging/"
cp "$artefacts/Standalone/Wendle.exe" "$staging/"
(cd "$staging" && cmake -E tar cf "$zip" --format=zip Wendle.vst3 Wendle.exe)
echo "Built $zip"
