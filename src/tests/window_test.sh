#!/usr/bin/env bash
# The real window under Xvfb on the fixture page: the page checks the policy,
# the worker and the bridge's commands, and the test build writes its report
# and a screenshot (window.png) into OUT.
#   window_test.sh KESTROVA_TEST_HOST OUT
set -euo pipefail
host=$1
out=$2
rm -rf "$out"
mkdir -p "$out/open" "$out/home"
printf 'sealed text \xc3\xa9\n' >"$out/open/plan.selvane"
printf 'row\n%.0s' {1..500} >"$out/open/rows.selvane"
export KESTROVA_TEST_OUT=$out HOME=$out/home XDG_DATA_HOME=$out/home/data XDG_CACHE_HOME=$out/home/cache \
  XDG_CONFIG_HOME=$out/home/config XDG_RUNTIME_DIR=$out/home/run NO_AT_BRIDGE=1
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
status=0
timeout 120 xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$host" >"$out/host.log" 2>&1 || status=$?
cat "$out/report.json" 2>/dev/null || { echo "no report; the host's output:"; cat "$out/host.log"; }
if [[ $status -ne 0 ]]; then
  echo "the test host ended with status $status; its output:"
  cat "$out/host.log"
  exit 1
fi
[[ -s $out/window.png ]] || { echo "no screenshot"; exit 1; }
[[ -s $out/saved/plan2026draft.txt ]] || { echo "save_text wrote nothing"; exit 1; }
echo "screenshot: $out/window.png"
