#!/usr/bin/env bash
# Installs the distribution's chorus plug-ins that the peer benchmark hosts
# for comparison. They are not dependencies of Wendle itself.
# Idempotent: does nothing when every package is already present.
set -euo pipefail

packages=(tap-plugins guitarix-lv2 calf-plugins)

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
