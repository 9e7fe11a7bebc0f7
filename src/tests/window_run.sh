# Sourced by the real page's window tests: runs the test host on the page
# with a driver script, in a home of its own under OUT, on a virtual screen
# and a session bus of its own. Answers with the host's exit status in
# $status and its output in OUT/host.log; stops the test when the driver
# left no report.
#   run_window SECONDS HOST DRIVER OUT
run_window() {
  local seconds=$1 host=$2 driver=$3 out=$4
  export KESTROVA_TEST_OUT=$out KESTROVA_TEST_DRIVER=$driver HOME=$out/home \
    XDG_DATA_HOME=$out/home/data XDG_CACHE_HOME=$out/home/cache XDG_CONFIG_HOME=$out/home/config \
    XDG_RUNTIME_DIR=$out/home/run NO_AT_BRIDGE=1
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  status=0
  timeout "$seconds" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$host" \
    >"$out/host.log" 2>&1 || status=$?
  if [[ ! -s $out/report.json ]]; then
    echo "no report (status $status); the host's output:"
    cat "$out/host.log"
    exit 1
  fi
}
