#!/usr/bin/env bash
# Builds the test suite with sanitizers and runs all of it; any report fails the run.
#
#   scripts/sanitize.sh address   AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer (tree build-asan)
#   scripts/sanitize.sh thread    ThreadSanitizer (tree build-tsan)
#   scripts/sanitize.sh [all]     both
#
# The framework's modules are instrumented too. Each tree is configured once and
# then rebuilt incrementally, and only the test executables and what they use (the
# VST3 and LV2 plug-ins they host, the renderer they run) are built. Suppressions
# for the framework's own findings are in tests/sanitizers, each with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage-times.sh

mode="${1:-all}"
case "$mode" in
  address | thread | all) ;;
  *)
    echo "usage: $0 [address|thread|all]" >&2
    exit 2
    ;;
esac

bash scripts/setup.sh

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
suppressions="$PWD/tests/sanitizers"

build_tests() {
  local tree="$1" sanitizers="$2"
  # -O1 with line tables only: quick to build, quick to run, reports with file and line.
  scripts/build-lock.sh cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    -DWENDLE_SANITIZERS="$sanitizers" -DWENDLE_BUILD_TESTS=ON -DWENDLE_BUILD_BENCHMARKS=OFF > /dev/null
  scripts/build-lock.sh cmake --build "$tree" --target WendleTests WendleHostTests -j"$(nproc)"
}

# Runs the whole suite (both test executables) from a tree with the given
# environment, with the home directory CTest gives the tests. Each executable
# runs as one shard per core at once (the Release suite runs in parallel the
# same way), each shard on a virtual display of its own where there is none.
# A failing shard's output is shown; all must pass.
run_tests() {
  local tree="$1"
  shift
  local shards executable shard failed=0
  shards="$(nproc)"
  for executable in WendleTests WendleHostTests; do
    local pids=()
    for ((shard = 0; shard < shards; shard++)); do
      local run=(env HOME="$PWD/$tree/tests/home" GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$shard" "$@"
        "$PWD/$tree/tests/$executable" --gtest_brief=1)
      if [ -z "${DISPLAY:-}" ]; then
        run=(scripts/run-on-own-x-server.sh "${run[@]}")
      fi
      "${run[@]}" > "$tree/tests/$executable.shard$shard.log" 2>&1 &
      pids+=($!)
    done
    for ((shard = 0; shard < shards; shard++)); do
      if wait "${pids[$shard]}"; then
        tail -n 2 "$tree/tests/$executable.shard$shard.log"
      else
        cat "$tree/tests/$executable.shard$shard.log"
        echo "$executable, shard $((shard + 1)) of $shards, failed (log: $tree/tests/$executable.shard$shard.log)" >&2
        failed=1
      fi
    done
  done
  return "$failed"
}

if [ "$mode" = address ] || [ "$mode" = all ]; then
  start=$SECONDS
  run_stage "AddressSanitizer + UBSan: build" build_tests build-asan address,undefined
  built=$SECONDS
  run_stage "AddressSanitizer + UBSan: tests" run_tests build-asan \
    ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
    LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$suppressions/ubsan.supp"
  echo "AddressSanitizer + UndefinedBehaviorSanitizer: no reports (build $((built - start)) s, tests $((SECONDS - built)) s)"
fi

if [ "$mode" = thread ] || [ "$mode" = all ]; then
  start=$SECONDS
  run_stage "ThreadSanitizer: build" build_tests build-tsan thread
  built=$SECONDS
  # The runtime cannot place its shadow memory under the highest address
  # randomisation some kernels use; run without it where that is allowed.
  no_aslr=()
  if setarch "$(uname -m)" -R true 2> /dev/null; then
    no_aslr=(setarch "$(uname -m)" -R)
  fi
  run_stage "ThreadSanitizer: tests" run_tests build-tsan TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "${no_aslr[@]}"
  echo "ThreadSanitizer: no reports (build $((built - start)) s, tests $((SECONDS - built)) s)"
fi
