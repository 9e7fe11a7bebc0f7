#!/usr/bin/env bash
# Runs the engine's fuzz targets for a bounded time each: scripts/fuzz.sh [SECONDS].
# fuzz_call answers whole requests; fuzz_reader reads request texts of up to
# 64 KiB alone (the reader's limits are tested at full size by the engine's
# tests). Inputs they find are kept in build-fuzz/corpus-TARGET; a crash, a
# hang or a broken rule fails the run and leaves the input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTROVA_FUZZ=ON -DKESTROVA_TESTS=OFF -DKESTROVA_WERROR=ON -DKESTROVA_WASM=OFF >/dev/null
cmake --build build-fuzz --target fuzz_call fuzz_reader
cd build-fuzz
for target in fuzz_call fuzz_reader; do
  mkdir -p "corpus-$target"
  if ./engine/$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -dict=../engine/fuzz/request.dict "corpus-$target" ../engine/fuzz/corpus \
    >"$target.log" 2>&1; then
    echo "$target:"
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb)' "$target.log"
  else
    tail -n 60 "$target.log"
    echo "fuzzing $target found a fault; the full log is build-fuzz/$target.log" >&2
    exit 1
  fi
done
