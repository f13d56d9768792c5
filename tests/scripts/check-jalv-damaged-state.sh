#!/usr/bin/env bash
# Loads saved LV2 states whose state text is damaged into jalv, a real LV2
# host (console version), on JACK's dummy backend. The plug-in must refuse
# the text and the host must go on: it takes the state's port values, answers
# a command and exits cleanly at the end of its input. Counts like these once
# threw from the plug-in's restore() through the host and ended it.
# Exits 77 (skipped) where jalv or jackd is missing.
#
#   check-jalv-damaged-state.sh LV2_BUNDLE LV2_URI
set -uo pipefail

bundle="$1"
uri="$2"
for tool in jalv jackd; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIPPED: $tool not found; install it (bash scripts/setup.sh) to run this test"
    exit 77
  fi
done

. "$(dirname "$0")/start-dummy-jack.sh" wendle-jalv-state

failed=0
for text in "-1.AAAA" "4294967295.AAAA"; do
  state="$scratch/state"
  mkdir -p "$state"
  cat > "$state/state.ttl" << EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
	a pset:Preset ;
	lv2:appliesTo <$uri> ;
	lv2:port [
		lv2:symbol "mix" ;
		pset:value 33.0
	] ;
	state:state [
		<$uri:StateString> "$text"
	] .
EOF

  printf 'controls\n' | LV2_PATH="$(cd "$bundle/.." && pwd)" timeout 30 jalv -l "$state" > "$scratch/jalv.log" 2>&1
  code=$?
  if [ "$code" != 0 ] || ! grep -q "^mix = 33" "$scratch/jalv.log"; then
    echo "jalv with the state text $text: exit status $code"
    cat "$scratch/jalv.log"
    failed=1
  else
    echo "jalv with the state text $text: refused, took the ports, exited cleanly"
  fi
done

[ "$failed" = 0 ] || cat "$scratch/jackd.log"
exit "$failed"
