#!/bin/bash
# Vintrel beside the peers present on this machine, every figure in one run:
#   1. headless full report (--export-txt): wall, CPU (user+system) and peak
#      RSS against `lshw -json` and `inxi -Fxxxz`, medians of alternating runs;
#   2. window first paint and peak RSS against a bare Qt window (startup_bench);
#   3. Exit: from File > Exit, right after the Operating System and CPU pages
#      were built, to the end of the process;
#   4. the live CPU page's processor time over DURATION seconds, against
#      hardinfo and cpu-x left open as long;
#   5. replay of the small recorded machine against built recordings of 250
#      more PCI functions and 250 more USB devices (500 devices), and of 500
#      and 500 (1,000).
# A peer that is not installed is skipped with a note. Ratios are Vintrel /
# peer (below 1.0: Vintrel takes less).
#   [ONLY=135] bench/compare.sh [build-dir] [runs] [live-seconds]
set -u
BUILD=${1:-build}
RUNS=${2:-7}
DURATION=${3:-20}
SRC=$(cd "$(dirname "$0")/.." && pwd)
VINTREL=$BUILD/vintrel
STARTUP=$BUILD/bench/startup_bench
SMALL=$SRC/tests/fixtures/machines/vm-kvm-debian12
for f in "$VINTREL" "$STARTUP"; do
  [ -x "$f" ] || { echo "build $f first (cmake --build $BUILD)"; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print ""; else print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "" || b == "" || b == 0) print "-"; else printf "%.2fx", a / b}'; }
want() { case ${ONLY:-12345} in *$1*) return 0 ;; esac; return 1; }
have() { command -v "$1" >/dev/null 2>&1; }
xrun() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}
# One run of a command: "wall_ms cpu_ms rss_kb", from the child's own
# resource use (GNU time's figures come in 10-ms steps, as coarse as the gaps
# measured here).
timed() {
  python3 - "$@" <<'PY'
import os, subprocess, sys, time
t0 = time.perf_counter()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, _, use = os.wait4(child.pid, 0)
wall = (time.perf_counter() - t0) * 1000
print("%.1f %.1f %d" % (wall, (use.ru_utime + use.ru_stime) * 1000, use.ru_maxrss))
PY
}
# Median of field N of a file of "wall cpu rss" lines.
col() { cut -d' ' -f"$2" "$1" | median; }

echo "Vintrel beside its peers ($(nproc) cores, $(uname -r), user $(id -un), $RUNS runs, medians)"
echo

if want 1; then
echo "== 1. headless full report"
peers=()
have lshw && peers+=(lshw) || echo "   lshw is not installed (apt-get install lshw): skipped"
have inxi && peers+=(inxi) || echo "   inxi is not installed (apt-get install inxi): skipped"
: >"$tmp/vintrel"
for p in "${peers[@]}"; do : >"$tmp/$p"; done
i=0
while [ $i -lt "$RUNS" ]; do
  timed "$VINTREL" --no-update-check --export-txt "$tmp/report.txt" >>"$tmp/vintrel"
  for p in "${peers[@]}"; do
    case $p in
      lshw) timed lshw -json >>"$tmp/lshw" ;;
      inxi) timed inxi -Fxxxz -c 0 >>"$tmp/inxi" ;;
    esac
  done
  i=$((i + 1))
done
printf '   %-22s %10s %10s %10s\n' "" wall_ms cpu_ms rss_kb
for p in vintrel "${peers[@]}"; do
  printf '   %-22s %10s %10s %10s\n' "$p" "$(col "$tmp/$p" 1)" "$(col "$tmp/$p" 2)" "$(col "$tmp/$p" 3)"
done
for p in "${peers[@]}"; do
  printf '   vintrel/%-13s %10s %10s %10s\n' "$p" "$(ratio "$(col "$tmp/vintrel" 1)" "$(col "$tmp/$p" 1)")" \
    "$(ratio "$(col "$tmp/vintrel" 2)" "$(col "$tmp/$p" 2)")" "$(ratio "$(col "$tmp/vintrel" 3)" "$(col "$tmp/$p" 3)")"
done
echo

fi
if want 2; then
echo "== 2. window first paint (Summary page filled)"
# Alternating, as for the report: a machine that slows down during the run
# slows both alike; and the order turns each round. All runs share one
# display: a server started for every run, in a fixed order, moved the
# medians by more than the changes measured.
: >"$tmp/start-vintrel"
: >"$tmp/start-bare"
own_x=
if [ -z "${DISPLAY:-}" ] && have Xvfb; then
  for n in $(seq 90 130); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    own_x=$!
    w=0
    while [ ! -e "/tmp/.X11-unix/X$n" ] && [ $w -lt 50 ]; do sleep 0.1; w=$((w + 1)); done
    export DISPLAY=":$n"
    break
  done
fi
i=0
while [ $i -lt "$RUNS" ]; do
  order="vintrel bare"
  [ $((i % 2)) -eq 1 ] && order="bare vintrel"
  for mode in $order; do
    xrun sh -c "BENCH_T0_NS=\$(date +%s%N) exec $STARTUP $mode" >>"$tmp/start-$mode" 2>/dev/null
  done
  i=$((i + 1))
done
if [ -n "$own_x" ]; then
  kill "$own_x" 2>/dev/null
  wait "$own_x" 2>/dev/null
  unset DISPLAY
fi
get() { sed -n "s/.*$2=\([0-9.]*\).*/\1/p" "$1" | median; }
vp=$(get "$tmp/start-vintrel" painted_ms)
bp=$(get "$tmp/start-bare" painted_ms)
printf '   %-22s painted_ms %8s  peak_rss_kb %8s\n' vintrel "$vp" "$(get "$tmp/start-vintrel" peak_rss_kb)"
printf '   %-22s painted_ms %8s  peak_rss_kb %8s\n' "bare Qt window" "$bp" "$(get "$tmp/start-bare" peak_rss_kb)"
printf '   %-22s %s ms (target <= +40 ms), ratio %s\n' "vintrel - bare" "$(awk -v a="$vp" -v b="$bp" 'BEGIN {printf "%+.1f", a - b}')" "$(ratio "$vp" "$bp")"
echo "   the refresh, area by area (wall ms, one run; USB, CPU, Media and Printers run beside"
echo "   the areas after them, Devices beside those up to Network; the wait for the first four"
echo "   shows in the last area's figure, for Devices in the figure of the area before Network):"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$tmp} "$STARTUP" areas 2>/dev/null |
  sed 's/^area_ms /     /' | paste -sd' ' | fold -s -w 100 | sed 's/^/   /'
echo

fi
if want 3; then
echo "== 3. Exit (close after the Operating System and CPU pages, until the process ends)"
: >"$tmp/exit"
i=0
while [ $i -lt "$RUNS" ]; do
  xrun sh -c "$STARTUP exit; echo end_ns=\$(date +%s%N)" >"$tmp/exit-run" 2>/dev/null
  c=$(sed -n 's/^close_ns=//p' "$tmp/exit-run")
  e=$(sed -n 's/^end_ns=//p' "$tmp/exit-run")
  [ -n "$c" ] && [ -n "$e" ] && awk -v c="$c" -v e="$e" 'BEGIN {printf "%.1f\n", (e - c) / 1e6}' >>"$tmp/exit"
  i=$((i + 1))
done
printf '   %-22s %s ms (target <= 100 ms; max %s ms)\n' exit_ms "$(median <"$tmp/exit")" "$(sort -n "$tmp/exit" | tail -1)"
echo

fi
if want 4; then
echo "== 4. live CPU page over $DURATION s (processor time of the whole process, % of one core)"
# Run time in ns of every thread of the process (schedstat), finer than the
# 10-ms ticks of /proc/PID/stat; a live page keeps its threads.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f", s}'; }
# Starts the command under the display, waits 5 s for it to settle, then
# counts its CPU ticks over DURATION seconds.
live() {
  name=$1
  shift
  xrun "$@" >/dev/null 2>&1 &
  launcher=$!
  sleep 5
  pid=$(pgrep -n -x "$(basename "$1" | cut -c1-15)")
  if [ -z "$pid" ]; then
    echo "   $name did not start: skipped"
    return
  fi
  t0=$(cpu_ns "$pid")
  sleep "$DURATION"
  t1=$(cpu_ns "$pid")
  kill "$pid" 2>/dev/null
  wait "$launcher" 2>/dev/null
  pct=$(awk -v a="$t0" -v b="$t1" -v d="$DURATION" 'BEGIN {printf "%.3f", (b - a) / 1e9 / d * 100}')
  echo "$name $pct" >>"$tmp/live"
  printf '   %-22s %s %%\n' "$name" "$pct"
}
: >"$tmp/live"
live vintrel "$STARTUP" cpu-page
if have hardinfo; then
  live hardinfo "$(command -v hardinfo)"
  # It opens on its static summary; nothing here opens a page of its that
  # updates, so its figure is an idle window's.
  echo "   (hardinfo shows its first, static page: an idle window, not a live page)"
else
  echo "   hardinfo is not installed: skipped"
fi
if have cpu-x; then live cpu-x "$(command -v cpu-x)"; else echo "   cpu-x is not installed: skipped"; fi
v=$(awk '$1 == "vintrel" {print $2}' "$tmp/live")
for p in hardinfo cpu-x; do
  o=$(awk -v p=$p '$1 == p {print $2}' "$tmp/live")
  [ -n "$o" ] && printf '   vintrel/%-13s %s (target vintrel <= 0.15 %%)\n' "$p" "$(ratio "$v" "$o")"
done
echo

fi
if want 5; then
echo "== 5. replay: the small recording against built ones with N more PCI functions and N more USB devices"
# A copy of the small recording with `each` more PCI functions and as many
# more USB devices.
grow() {
cp -a "$SMALL" "$1"
python3 - "$1" "$2" <<'EOF'
import os, sys
root = sys.argv[1]
each = int(sys.argv[2])
def put(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
# `each` PCI functions behind bridges of 8 functions each.
n = 0
for bus in range(1, 64):
    for fn in range(8):
        if n == each:
            break
        addr = "0000:%02x:00.%d" % (bus, fn)
        d = os.path.join(root, "sys/devices/pci0000:00/0000:00:1c.%d" % (bus % 8), addr)
        for k, v in (("vendor", "0x8086"), ("device", "0x%04x" % (0x1000 + n)), ("class", "0x020000"),
                     ("revision", "0x01"), ("subsystem_vendor", "0x8086"), ("subsystem_device", "0x0001")):
            put(os.path.join(d, k), v + "\n")
        link = os.path.join(root, "sys/bus/pci/devices", addr)
        os.symlink(os.path.relpath(d, os.path.dirname(link)), link)
        n += 1
# `each` USB devices on 8 root hubs, each behind its own port.
usb = os.path.join(root, "sys/bus/usb/devices")
os.makedirs(usb, exist_ok=True)
n = 0
for bus in range(1, 9):
    hub = os.path.join(root, "sys/devices/pci0000:00/0000:00:14.0/usb%d" % bus)
    for k, v in (("idVendor", "1d6b"), ("idProduct", "0002"), ("bDeviceClass", "09"), ("busnum", str(bus)),
                 ("devnum", "1"), ("speed", "480"), ("product", "root hub"), ("maxchild", "64")):
        put(os.path.join(hub, k), v + "\n")
    link = os.path.join(usb, "usb%d" % bus)
    if not os.path.lexists(link):
        os.symlink(os.path.relpath(hub, usb), link)
    for port in range(1, 64):
        if n == each:
            break
        name = "%d-%d" % (bus, port)
        d = os.path.join(hub, name)
        for k, v in (("idVendor", "046d"), ("idProduct", "%04x" % (0xc000 + n)), ("bDeviceClass", "00"),
                     ("busnum", str(bus)), ("devnum", str(port + 1)), ("speed", "12"),
                     ("product", "Device %d" % n), ("manufacturer", "Maker")):
            put(os.path.join(d, k), v + "\n")
        os.symlink(os.path.relpath(d, usb), os.path.join(usb, name))
        n += 1
EOF
}
grow "$tmp/tree250" 250
grow "$tmp/tree500" 500
: >"$tmp/small"
: >"$tmp/t250"
: >"$tmp/t500"
i=0
while [ $i -lt "$RUNS" ]; do
  timed "$VINTREL" --snapshot "$SMALL" --export-txt "$tmp/s.txt" >>"$tmp/small"
  timed "$VINTREL" --snapshot "$tmp/tree250" --export-txt "$tmp/b.txt" >>"$tmp/t250"
  timed "$VINTREL" --snapshot "$tmp/tree500" --export-txt "$tmp/b.txt" >>"$tmp/t500"
  i=$((i + 1))
done
printf '   %-26s %10s %10s %10s\n' "" wall_ms cpu_ms rss_kb
printf '   %-26s %10s %10s %10s\n' "small ($(find "$SMALL/sys/bus/pci/devices" -mindepth 1 -maxdepth 1 | wc -l) PCI)" \
  "$(col "$tmp/small" 1)" "$(col "$tmp/small" 2)" "$(col "$tmp/small" 3)"
for n in 250 500; do
  printf '   %-26s %10s %10s %10s\n' "+$n PCI, +$n USB" "$(col "$tmp/t$n" 1)" "$(col "$tmp/t$n" 2)" "$(col "$tmp/t$n" 3)"
done
for n in 250 500; do
  printf '   %-26s %10s %10s (target <= 1.2x at 500 devices)\n' "+$((2 * n)) devices / small" \
    "$(ratio "$(col "$tmp/t$n" 1)" "$(col "$tmp/small" 1)")" "$(ratio "$(col "$tmp/t$n" 2)" "$(col "$tmp/small" 2)")"
done
fi
