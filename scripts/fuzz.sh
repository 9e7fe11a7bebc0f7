#!/usr/bin/env bash
# Runs the engine's fuzz target for a bounded time: scripts/fuzz.sh [SECONDS].
# Inputs it finds are kept in build-fuzz/corpus; a crash, a hang or an answer
# that is not JSON fails the run and leaves the input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTROVA_FUZZ=ON -DKESTROVA_TESTS=OFF -DKESTROVA_WERROR=ON -DKESTROVA_WASM=OFF >/dev/null
cmake --build build-fuzz --target fuzz_call
mkdir -p build-fuzz/corpus
cd build-fuzz
if ./engine/fuzz_call -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -dict=../engine/fuzz/request.dict corpus ../engine/fuzz/corpus >fuzz.log 2>&1; then
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb)' fuzz.log
else
  tail -n 60 fuzz.log
  echo "fuzzing found a fault; the full log is build-fuzz/fuzz.log" >&2
  exit 1
fi
