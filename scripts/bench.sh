#!/usr/bin/env bash
# Builds the release engine and runs its benchmarks; extra arguments go to
# Google Benchmark (e.g. --benchmark_filter=property).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target fed_bench states_bench sim_bench opt_bench
for bench in fed_bench states_bench sim_bench opt_bench; do
  ./build/engine/$bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
done
