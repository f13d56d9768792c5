#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking Wendle need,
# and any further packages named as arguments.
# Idempotent: does nothing when every package is already present.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config ccache git util-linux
  juce-modules-source fonts-dejavu-core
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libgl-dev libpng-dev libjpeg-dev zlib1g-dev libxtst-dev
  libflac-dev libvorbis-dev libogg-dev lv2-dev ladspa-sdk libjack-jackd2-dev dpf-source libgtk-3-dev
  # packaging: manual pages made from the programs' --help, and the package's checks
  help2man man-db lintian
  # tests and benchmarks
  libgtest-dev libbenchmark-dev xvfb xauth lilv-utils sordi sox python3 dpkg-dev file
  x11-apps x11-utils netpbm
  # a small LV2 host on lilv; Ardour, Qtractor, jalv and Audacity as real hosts
  # for the plug-ins, xdotool to drive their windows; a JACK server for
  # Qtractor, jalv and the Standalone app's JACK test
  liblilv-dev ardour qtractor jalv audacity xdotool jackd2
  # fuzzing: clang with its libFuzzer and sanitizer runtimes
  clang-14 libclang-rt-14-dev
  # the engine's tests run as older processors (AVX2, baseline x86-64)
  qemu-user
  "$@"
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
