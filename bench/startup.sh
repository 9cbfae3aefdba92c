#!/bin/sh
# Start-up of Vintrel beside a bare Qt window on the same display: medians of
# several runs of the time until the window exists, until the Summary page is
# built, until the window is painted, and of the peak resident memory. The
# start-up version check is measured where it finds no server: a refused
# port, a name that does not resolve, and (when `unshare -rn` is allowed) a
# machine with no network at all; check_ms is the check's own share.
#   bench/startup.sh [build-dir] [runs]
set -e
BUILD=${1:-build}
RUNS=${2:-9}
BIN=$BUILD/bench/startup_bench
[ -x "$BIN" ] || { echo "build $BIN first (cmake --build $BUILD --target startup_bench)"; exit 1; }
run() {
  if [ -n "$DISPLAY" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x900x24" "$@"; fi
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
measure() {
  label=$1
  shift
  out=$(mktemp)
  i=0
  while [ $i -lt "$RUNS" ]; do
    run "$@" sh -c "BENCH_T0_NS=\$(date +%s%N) exec $BIN $MODE" >>"$out" 2>/dev/null
    i=$((i + 1))
  done
  for key in window_ms summary_ms painted_ms check_ms translations_ms peak_rss_kb; do
    v=$(sed -n "s/.*$key=\([0-9.]*\).*/\1/p" "$out" | median)
    [ -n "$v" ] && printf '%-22s %-12s %s\n' "$label" "$key" "$v"
  done
  rm -f "$out"
}
echo "medians of $RUNS runs ($(nproc) cores, $(uname -r))"
MODE=vintrel measure "no check"
MODE="check http://127.0.0.1:9" measure "check, port refused"
MODE="check http://vintrel-update.invalid" measure "check, no such name"
if unshare -rn true 2>/dev/null && [ -n "$DISPLAY" ]; then
  MODE="check https://www.vintrel.org" measure "check, no network" unshare -rn
fi
MODE=bare measure "bare Qt window"
