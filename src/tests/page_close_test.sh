#!/usr/bin/env bash
# The real page in the real window under Xvfb: closing the window with the
# user's own numbers unsaved asks first (page_close_driver.js types them and
# says "Go back"); the test host's final close is asked again, answers
# "close", and the window must then close.
#   page_close_test.sh KESTROVA_TEST_PAGE_HOST OUT
set -euo pipefail
host=$1
out=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out/home"
export KESTROVA_TEST_OUT=$out KESTROVA_TEST_DRIVER=$here/page_close_driver.js HOME=$out/home \
  XDG_DATA_HOME=$out/home/data XDG_CACHE_HOME=$out/home/cache XDG_CONFIG_HOME=$out/home/config \
  XDG_RUNTIME_DIR=$out/home/run NO_AT_BRIDGE=1
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
status=0
timeout 120 xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$host" >"$out/host.log" 2>&1 || status=$?

if [[ ! -s $out/report.json ]]; then
  echo "no report (status $status); the host's output:"
  cat "$out/host.log"
  exit 1
fi
node -e '
  const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  for (const c of r.page.checks) console.log(`${c.ok ? "ok" : "not ok"} - ${c.name}${c.ok ? "" : ": " + c.detail}`);
' "$out/report.json"
asked=$(grep -c "asked before closing" "$out/host.log" || true)
echo "questions before closing: $asked"
if [[ $status -ne 0 ]]; then
  echo "the test host ended with status $status (124: the window never closed); its output:"
  cat "$out/host.log"
  exit 1
fi
[[ $asked -eq 2 ]] || { echo "expected two questions before closing (the driver's, the final close):"; cat "$out/host.log"; exit 1; }
