#!/usr/bin/env bash
# The JavaScriptCore tuning the host gives the window's web process still
# takes effect: the window is started with JavaScriptCore asked to print the
# options that differ from its defaults (JSC_dumpOptions=1) and nothing else
# of ours in the environment, and each option the host sets must be among
# them. An option a WebKit release renames or drops is no longer printed. The
# page sends the host no message, so the only JavaScriptCore that starts is
# the web process's. The window is closed once the options are printed.
#   jsc_options_test.sh KESTROVA_TEST_PAGE_HOST OUT
set -euo pipefail
host=$1
out=$(realpath -m "$2")
rm -rf "$out"
mkdir -p "$out/open" "$out/home/run"
chmod 700 "$out/home/run"
options=(maximumWasmCallerSizeForInlining maximumWasmCalleeSizeForInlining)

for option in "${options[@]}"; do unset "JSC_$option"; done
export JSC_dumpOptions=1 KESTROVA_TEST_OUT=$out HOME=$out/home XDG_DATA_HOME=$out/home/data \
  XDG_CACHE_HOME=$out/home/cache XDG_CONFIG_HOME=$out/home/config XDG_RUNTIME_DIR=$out/home/run NO_AT_BRIDGE=1
setsid xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$host" >"$out/host.log" 2>&1 &
window=$!
trap 'kill -- -$window 2>/dev/null || true' EXIT

printed() { sed -n '/^Overridden JSC options:/,$p' "$out/host.log" | grep -q "^ *$1="; }
for _ in $(seq 600); do
  all=yes
  for option in "${options[@]}"; do printed "$option" || all=no; done
  [[ $all == yes ]] && break
  kill -0 "$window" 2>/dev/null || break
  sleep 0.1
done

status=0
for option in "${options[@]}"; do
  if printed "$option"; then
    echo "ok - $(sed -n '/^Overridden JSC options:/,$p' "$out/host.log" | grep -m1 "^ *$option=" | sed 's/^ *//')"
  else
    echo "not ok - $option is not among the options JavaScriptCore took from the environment"
    status=1
  fi
done
if [[ $status -ne 0 ]]; then
  echo "the window's output:"
  cat "$out/host.log"
fi
exit $status
