#!/usr/bin/env bash
# Renders the demo clip through each factory preset and prints, per preset,
# the output file with its peak and RMS level.
set -euo pipefail
cd "$(dirname "$0")/.."

renderer="$1"
output_dir="$2"
mkdir -p "$output_dir"

echo "Rendering resources/demo/demo.flac through the factory presets into $output_dir:"
for number in $(seq 1 10); do
  # Named after the preset's resource, e.g. 08-tape-wobble.wav.
  name="$(basename "$(ls resources/presets/"$(printf '%02d' "$number")"-*)")"
  output="$output_dir/$name.wav"
  "$renderer" resources/demo/demo.flac "$output" --preset "$number" --tail 1
  stats="$(sox "$output" -n stat 2>&1)"
  peak="$(awk '/Maximum amplitude/ { max = $3 } /Minimum amplitude/ { min = -$3 } END { print (max > min ? max : min) }' <<< "$stats")"
  rms="$(awk '/RMS     amplitude/ { print $3 }' <<< "$stats")"
  awk -v file="$output" -v peak="$peak" -v rms="$rms" 'BEGIN {
    printf "  %s  peak %.3f (%.1f dBFS)  RMS %.3f (%.1f dBFS)\n", file, peak, 20 * log(peak) / log(10), rms, 20 * log(rms) / log(10)
  }'
done
