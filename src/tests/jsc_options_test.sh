#!/usr/bin/env bash
# The JavaScriptCore tuning the host gives the window's web process still
# takes effect: the window is started with JavaScriptCore asked to print the
# options that differ from its defaults (JSC_dumpOptions=1) and none of ours
# in the environment. Each option the host sets must reach the web process's
# environment and be printed with the same value, so this WebKit's
# JavaScriptCore (one library for all of its processes) still reads it; an
# option a release renames or drops is no longer printed. The window is
# closed once the web process is up and the options are printed.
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

descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    echo "$child"
    descendants "$child"
  done
}
web_process() {
  local p
  for p in $(descendants "$window"); do
    if [[ $(cat "/proc/$p/comm" 2>/dev/null) == WebKitWebProces* ]]; then
      echo "$p"
      return
    fi
  done
}
# The value JavaScriptCore printed for an option, and the web process's.
printed() { sed -n "s/^ *$1=\([^ ]*\) (default: .*/\1/p" "$out/host.log" | head -n1; }
given() { tr '\0' '\n' 2>/dev/null <"/proc/$web/environ" | sed -n "s/^JSC_$1=//p"; }

web=
for _ in $(seq 600); do
  [[ -n $web ]] || web=$(web_process)
  all=yes
  for option in "${options[@]}"; do [[ -n $(printed "$option") ]] || all=no; done
  [[ $all == yes && -n $web ]] && break
  kill -0 "$window" 2>/dev/null || break
  sleep 0.1
done

status=0
[[ -n $web ]] || { echo "not ok - no web process started"; status=1; }
for option in "${options[@]}"; do
  value=$(printed "$option")
  environment=$([[ -n $web ]] && given "$option" || true)
  if [[ -n $value && $value == "$environment" ]]; then
    echo "ok - the web process is started with $option=$value and JavaScriptCore takes it"
  else
    echo "not ok - $option: the web process has '$environment', JavaScriptCore printed '$value'"
    status=1
  fi
done
if [[ $status -ne 0 ]]; then
  echo "the window's output:"
  cat "$out/host.log"
fi
exit $status
