#!/usr/bin/env bash
# Checks that the given plug-in binaries carry none of the framework's plug-in
# hosting code: no VST3, LV2 or LADSPA host classes and no LV2 host library
# (lilv). Each binary must still have its symbol table and our processor in it,
# so that a stripped or foreign file cannot pass unseen.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 BINARY..." >&2
  exit 2
fi

hosting='juce::(VST3|LV2|LADSPA|AudioUnit)PluginFormat|juce::VST3PluginInstance|juce::LV2PluginInstance|(^| )lilv_[a-z_]+$'

status=0
for binary in "$@"; do
  symbols="$(nm -C --defined-only "$binary")"
  if ! grep -q 'WendleAudioProcessor::' <<< "$symbols"; then
    echo "$binary: no symbol table with WendleAudioProcessor in it"
    status=1
    continue
  fi
  found="$(grep -E "$hosting" <<< "$symbols" || true)"
  if [ -n "$found" ]; then
    echo "$binary: $(wc -l <<< "$found") symbols of plug-in hosting code, for example:"
    head -n 5 <<< "$found"
    status=1
  else
    echo "$binary: $(wc -l <<< "$symbols") symbols, none of plug-in hosting code"
  fi
done
exit $status
