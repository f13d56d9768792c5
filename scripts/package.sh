#!/usr/bin/env bash
# Builds the Debian packages as a distribution would ship them, in a tree of
# their own (build-package): RelWithDebInfo with Debian's hardening flags, so the
# binaries are hardened and the debug package holds full debug information.
# Then checks both packages with lintian. The packages land in build-package/:
# wendle_<version>_amd64.deb and wendle-dbgsym_<version>_amd64.ddeb.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build_dir="${WENDLE_PACKAGE_BUILD_DIR:-build-package}"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
scripts/build-lock.sh cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWENDLE_BUILD_TESTS=OFF -DWENDLE_BUILD_BENCHMARKS=OFF \
  "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CFLAGS) $cppflags" \
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" \
  "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags"
scripts/build-lock.sh cmake --build "$build_dir" -j"$(nproc)"

rm -f "$build_dir"/wendle_*.deb "$build_dir"/wendle-dbgsym_*.ddeb
(cd "$build_dir" && cpack -G DEB > /dev/null)
lintian --fail-on error,warning "$build_dir"/wendle_*.deb "$build_dir"/wendle-dbgsym_*.ddeb
ls "$build_dir"/wendle_*.deb "$build_dir"/wendle-dbgsym_*.ddeb
