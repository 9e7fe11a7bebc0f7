#!/usr/bin/env bash
# Builds everything and runs every test: formatting, a bounded fuzz run of the
# engine's entry point (FUZZ_SECONDS, default 60), the unit and command-line
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded
# search and the window's native lanes under ThreadSanitizer, and the same
# tests in the release build, which also builds the WebAssembly engine and
# runs its parity test and the page's lane and browser tests, with the desktop
# host's window under Xvfb and its --serve mode in Chromium (the window's
# screenshot is build/e2e/window/window.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

echo "== formatting"
bash scripts/check-format.sh

echo "== fuzzing"
bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

echo "== tests under the sanitizers"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_WERROR=ON \
  -DKESTROVA_SANITIZE=ON -DKESTROVA_WASM=OFF >/dev/null
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure -j2

echo "== threads under ThreadSanitizer"
bash scripts/tsan.sh

echo "== build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_WERROR=ON -DKESTROVA_WASM=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j2
bash scripts/slowest-tests.sh build 20
