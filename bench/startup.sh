#!/bin/sh
# Start-up of Vintrel beside a bare Qt window on the same display: medians of
# several runs of the time until the window exists, until the Summary page is
# built, until the window is painted, and of the peak resident memory.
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
  mode=$1
  out=$(mktemp)
  i=0
  while [ $i -lt "$RUNS" ]; do
    run sh -c "BENCH_T0_NS=\$(date +%s%N) exec $BIN $mode" >>"$out" 2>/dev/null
    i=$((i + 1))
  done
  for key in window_ms summary_ms painted_ms peak_rss_kb; do
    v=$(sed -n "s/.*$key=\([0-9.]*\).*/\1/p" "$out" | median)
    printf '%-8s %-12s %s\n' "$mode" "$key" "$v"
  done
  rm -f "$out"
}
echo "medians of $RUNS runs ($(nproc) cores, $(uname -r))"
measure vintrel
measure bare
