#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on Debian 12.
# Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build git dpkg-dev
  nlohmann-json3-dev libgtest-dev libbenchmark-dev
  clang-16 libclang-rt-16-dev clang-format-16
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev xvfb xauth dbus chromium
  # GNU time, for the reader's memory benchmark.
  time
  # The batch command's test reads its table back with Python's CSV reader.
  python3
  # The page's PNG icons and social card are drawn from SVG in the build.
  librsvg2-bin
  # The handouts' checks: real PDF readers (pdfinfo, pdftotext, pdftoppm;
  # qpdf --check), and the Adobe Helvetica metrics (AFM) that the PDF
  # writer's width table is generated from (scripts/afm-widths.mjs). The
  # documents tests encrypt a PDF fixture with qpdf too.
  poppler-utils qpdf ruby-prawn
  # The engine as WebAssembly: wasm32-wasi libc, libc++, linker and archiver for clang 16.
  lld-16 llvm-16 wasi-libc libc++-16-dev-wasm32 libc++abi-16-dev-wasm32 libclang-rt-16-dev-wasm32
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm fetches the reference Argon2 sources and the page tests' locked
# packages.
if ! command -v npm >/dev/null; then
  as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo)
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends nodejs npm
fi
if [[ -f package-lock.json ]]; then
  if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    npm ci --no-audit --no-fund
  fi
fi

# The cryptography sources the vault compiles.
bash scripts/fetch-crypto.sh
