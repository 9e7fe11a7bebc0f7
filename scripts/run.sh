#!/usr/bin/env bash
# Builds the program and starts its main job: the desktop window, or, where
# there is no display, the same page served to a browser on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target kestrova
if [[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
  exec ./build/src/kestrova
fi
echo "No display here: serving the planner to a browser instead (kestrova --serve)."
exec ./build/src/kestrova --serve "${KESTROVA_PORT:-8917}"
