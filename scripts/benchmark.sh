#!/usr/bin/env bash
# Runs the benchmarks in one process, so that the ratios they print compare
# runs on the same machine under the same load: the block engine against the
# reference engine, Wendle against the distribution's chorus plug-ins at the
# block sizes hosts use, and 8 and 32 instances in turn against one.
# Usage: scripts/benchmark.sh [build dir] [extra Google Benchmark arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-benchmarks.sh

build_dir="${1:-build}"
shift || true

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
scripts/build-lock.sh cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DWENDLE_BUILD_BENCHMARKS=ON
scripts/build-lock.sh cmake --build "$build_dir" --target WendleBenchmarks -j"$(nproc)"

# A warm-up before each benchmark keeps the first one from paying for the
# machine waking up (its figure read 25 % high without it); repetitions in a
# random order spread a slow spell of a shared machine over all benchmarks
# instead of letting it fall on a few. The table takes the fastest of the
# repetitions (see BenchmarkTable.h).
"$build_dir/benchmarks/WendleBenchmarks" --benchmark_filter='^(engine|peer|instances)/' --benchmark_min_warmup_time=0.5 \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
