#!/usr/bin/env bash
# Builds the release engine and runs its benchmarks; extra arguments go to
# Google Benchmark (e.g. --benchmark_filter=property). Then times "plan" on
# the sample households natively and in WebAssembly (wasm/bench/ratio.mjs)
# and in every runtime the engine runs in (scripts/bench-runtimes.mjs), and
# measures the request reader and --serve under hostile clients.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target fed_bench states_bench sim_bench opt_bench report_bench \
  history_bench vault_bench
for bench in engine/fed_bench engine/states_bench engine/sim_bench engine/opt_bench engine/report_bench \
  engine/history_bench vault/vault_bench; do
  ./build/$bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
done
cmake --build build --target native_lane engine_wasm_js kestrova kestrova-test-page-host
node wasm/bench/ratio.mjs
# "plan" natively, under Node, in headless Chromium and in the desktop window
# under Xvfb, interleaved.
node scripts/bench-runtimes.mjs
# The request reader on hostile requests, and --serve under slow, stalled and
# too many clients, then 4,200 clients trickling requests at it.
bash engine/bench/reader_memory.sh
node src/tests/serve_load_test.mjs build/src/kestrova --bench
node scripts/bench-serve.mjs build/src/kestrova
