#!/usr/bin/env bash
# Runs the benchmarks in one process, so that the ratios they print compare
# runs on the same machine under the same load: the block engine against the
# reference engine, and Wendle against the distribution's chorus plug-ins.
# Usage: scripts/benchmark.sh [build dir] [extra Google Benchmark arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-benchmarks.sh

build_dir="${1:-build}"
shift || true

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
scripts/build-lock.sh cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DWENDLE_BUILD_BENCHMARKS=ON
scripts/build-lock.sh cmake --build "$build_dir" --target WendleBenchmarks -j"$(nproc)"

"$build_dir/benchmarks/WendleBenchmarks" --benchmark_filter='^(engine|peer)/' "$@"
