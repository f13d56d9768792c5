#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in a tree of their own and runs them.
#
#   scripts/fuzz.sh --ci                         replays fuzz/corpus through each harness,
#                                                then fuzzes each for a short while (CI)
#   scripts/fuzz.sh --long [SECONDS [HARNESS...]] fuzzes each harness (state, format-state,
#                                                preset-file, audio-file, engine; default all) for SECONDS
#                                                (default 600), one after another, prints
#                                                executions, crashes, timeouts and
#                                                out-of-memory cases per harness, and merges
#                                                what it reached into fuzz/corpus
#
# What the fuzzers find goes to build-fuzz/corpus (kept between runs) and
# anything that fails to build-fuzz/findings. A long run then merges
# (-merge=1) the inputs of build-fuzz/corpus that reach code fuzz/corpus does
# not into fuzz/corpus, named by their SHA-1, so the CI replays them and the
# next run starts from them; commit them. Exits non-zero when a harness fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage-times.sh

usage() {
  sed -n '3,11p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

all_harnesses=(state format-state preset-file audio-file engine)
harnesses=("${all_harnesses[@]}")

mode="${1:-}"
case "$mode" in
  --ci) [ $# -eq 1 ] || usage ;;
  --long)
    seconds="${2:-600}"
    [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || usage
    if [ $# -gt 2 ]; then
      harnesses=("${@:3}")
      for harness in "${harnesses[@]}"; do
        [[ " ${all_harnesses[*]} " == *" $harness "* ]] || usage
      done
    fi
    ;;
  *) usage ;;
esac

bash scripts/setup.sh

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build_dir="${WENDLE_FUZZ_BUILD_DIR:-build-fuzz}"

# -O1 with line tables: fast enough to fuzz, and findings come with file and line.
build_fuzzers() {
  scripts/build-lock.sh cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    -DWENDLE_BUILD_FUZZERS=ON -DWENDLE_BUILD_TESTS=OFF -DWENDLE_BUILD_BENCHMARKS=OFF > /dev/null
  scripts/build-lock.sh cmake --build "$build_dir" --target wendle_fuzzers -j"$(nproc)"
}
run_stage "fuzzers: build" build_fuzzers

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/fuzz/ubsan.supp"

# One process per harness at a time, leaving the other core to whoever shares
# the machine. An input that takes 10 s or needs 2 GB counts as a finding.
common_options=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1)

binary_of() { echo "$build_dir/fuzz/fuzz_${1//-/_}"; }

prepare_folders() {
  local harness="$1"
  mkdir -p "$build_dir/corpus/$harness" "$build_dir/findings/$harness"
}

# Runs a harness on a fresh corpus folder of its own first and the seeds second:
# libFuzzer adds what it finds to the first folder only.
fuzz() {
  local harness="$1" log="$2"
  shift 2
  local dictionary=()
  [ -f "fuzz/$harness.dict" ] && dictionary=("-dict=fuzz/$harness.dict")
  "$(binary_of "$harness")" "${common_options[@]}" "${dictionary[@]}" \
    "-artifact_prefix=$build_dir/findings/$harness/" "$@" \
    "$build_dir/corpus/$harness" "fuzz/corpus/$harness" > "$log" 2>&1
}

stat_of() { grep -o "stat::$1: *[0-9]*" "$2" | grep -o '[0-9]*$' | tail -1; }

# CI: every seed once, as a test (the seeds are the inputs we know to
# matter), then 45 s of fuzzing from them. The harnesses run one per core at
# once, each with a log of its own; a failing one's log is shown.
ci_harness() {
  local harness="$1" log="$build_dir/findings/$1.log"
  if ! "$(binary_of "$harness")" "${common_options[@]}" fuzz/corpus/"$harness"/* > "$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $harness fails on its seed corpus (log: $log)"
    return 1
  fi
  local seeds
  seeds=$(find "fuzz/corpus/$harness" -type f | wc -l)
  if ! fuzz "$harness" "$log" -max_total_time=45; then
    tail -n 60 "$log"
    echo "fuzz: $harness found a failing input in $build_dir/findings/$harness (log: $log)"
    return 1
  fi
  echo "fuzz: $harness: $seeds seeds pass; $(stat_of number_of_executed_units "$log") executions in 45 s, no finding"
}

if [ "$mode" = "--ci" ]; then
  fuzz_ci() {
    local pids=() names=() failed=0 next=0 harness
    finish_oldest() {
      if ! wait "${pids[$next]}"; then
        failed=1
      fi
      cat "$build_dir/findings/${names[$next]}.ci.txt"
      next=$((next + 1))
    }
    for harness in "${harnesses[@]}"; do
      prepare_folders "$harness"
      ci_harness "$harness" > "$build_dir/findings/$harness.ci.txt" 2>&1 &
      pids+=($!)
      names+=("$harness")
      if [ $((${#pids[@]} - next)) -ge "$(nproc)" ]; then
        finish_oldest
      fi
    done
    while [ "$next" -lt "${#pids[@]}" ]; do
      finish_oldest
    done
    return "$failed"
  }
  run_stage "fuzzers: seed replay and 45 s each" fuzz_ci
  exit 0
fi

# Long run: fork mode with one worker keeps going after a finding and counts
# findings by kind, so the figures cover the whole run.
failed=0
printf '%-12s %12s %8s %9s %5s\n' harness executions crashes timeouts OOMs
for harness in "${harnesses[@]}"; do
  prepare_folders "$harness"
  log="$build_dir/findings/$harness.log"
  fuzz "$harness" "$log" -max_total_time="$seconds" -fork=1 \
    -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 || failed=1

  # The last progress line: "#EXECUTIONS: cov: ... oom/timeout/crash: O/T/C time: ...".
  progress=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1)
  executions=$(sed -E 's/^#([0-9]+):.*/\1/' <<< "$progress")
  read -r ooms timeouts crashes < <(sed -E 's|.*oom/timeout/crash: ([0-9]+)/([0-9]+)/([0-9]+).*|\1 \2 \3|' <<< "$progress")
  printf '%-12s %12s %8s %9s %5s\n' "$harness" "${executions:-?}" "${crashes:-?}" "${timeouts:-?}" "${ooms:-?}"
  if [ -z "$progress" ] || [ "$crashes" != 0 ] || [ "$timeouts" != 0 ] || [ "$ooms" != 0 ]; then
    failed=1
  fi

  # Keeps of this run only what adds coverage to the corpus the CI replays.
  before=$(find "fuzz/corpus/$harness" -type f | wc -l)
  "$(binary_of "$harness")" "${common_options[@]}" -merge=1 \
    "fuzz/corpus/$harness" "$build_dir/corpus/$harness" > "$build_dir/findings/$harness.merge.log" 2>&1 || failed=1
  echo "fuzz: $harness: $(($(find "fuzz/corpus/$harness" -type f | wc -l) - before)) inputs merged into fuzz/corpus/$harness"
done

if [ "$failed" != 0 ]; then
  echo "fuzz: findings in $build_dir/findings (logs beside them)" >&2
  exit 1
fi
