#!/usr/bin/env bash
# Builds the program and starts its main job: the engine answering a sample
# request on the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target kestrova-engine
echo '{"salary": 60000, "years": 35}' | ./build/engine/kestrova-engine call pia
