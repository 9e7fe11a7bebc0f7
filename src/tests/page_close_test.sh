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
source "$here/window_run.sh"
run_window 120 "$host" "$here/page_close_driver.js" "$out"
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
