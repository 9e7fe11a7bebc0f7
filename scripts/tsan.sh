#!/usr/bin/env bash
# The code that runs on several threads under ThreadSanitizer, in a build of
# its own: the plan search's thread pool and a threaded search against one
# thread, and the desktop window's native lanes. Only those tests: the rest
# run on one thread and are checked by the other sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_WERROR=ON \
  -DKESTROVA_THREAD_SANITIZE=ON -DKESTROVA_WASM=OFF -DKESTROVA_BENCH=OFF >/dev/null
cmake --build build-tsan --target engine_tests host_tests
export TSAN_OPTIONS=halt_on_error=1
build-tsan/engine/tests/engine_tests --gtest_filter='Opt.ThreadsAnswerTheSame:TaskPool.*'
build-tsan/src/tests/host_tests --gtest_filter='LanePool.*'
