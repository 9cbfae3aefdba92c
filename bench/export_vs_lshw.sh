#!/bin/sh
# A full headless export of this machine against `lshw -short`, the fastest
# full-report tool here, in alternating runs; prints both medians and the
# median of the per-pair ratios (export / lshw; below 1.0 is faster).
#   bench/export_vs_lshw.sh [build-dir] [pairs]
set -e
BUILD=${1:-build}
PAIRS=${2:-11}
VINTREL=$BUILD/vintrel
command -v lshw >/dev/null || { echo "lshw is not installed (apt-get install lshw)"; exit 1; }
[ -x "$VINTREL" ] || { echo "build $VINTREL first"; exit 1; }
out=$(mktemp -d)
ms() { start=$(date +%s%N); "$@" >/dev/null 2>&1; end=$(date +%s%N); echo $(( (end - start) / 1000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
i=0
: >"$out/pairs"
while [ $i -lt "$PAIRS" ]; do
  e=$(ms "$VINTREL" --no-update-check --export-txt "$out/report.txt")
  l=$(ms lshw -short)
  echo "$e $l" >>"$out/pairs"
  i=$((i + 1))
done
export_us=$(cut -d' ' -f1 "$out/pairs" | median)
lshw_us=$(cut -d' ' -f2 "$out/pairs" | median)
ratio=$(awk '{printf "%.4f\n", $1 / $2}' "$out/pairs" | median)
echo "pairs=$PAIRS export_median_ms=$(awk "BEGIN{print $export_us/1000}") lshw_short_median_ms=$(awk "BEGIN{print $lshw_us/1000}") median_ratio=$ratio"
rm -rf "$out"
