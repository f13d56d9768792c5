#!/usr/bin/env bash
# Regenerates resources/demo/demo.flac, the clip the main build renders through
# every factory preset.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
python3 scripts/generate-demo.py "$scratch/demo.wav"
sox "$scratch/demo.wav" resources/demo/demo.flac
