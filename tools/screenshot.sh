#!/bin/sh
# Takes the README's screenshot: the main window on the recorded machine of
# tests/fixtures/machines, on a private X server, in English, with no stored
# settings. Re-run it whenever the pages change.
#   tools/screenshot.sh [PAGE] [OUTPUT.png]
# PAGE is the toolbar position of the page to show: 0 Summary (the start
# page), 1 Operating System, 2 CPU, ... 10 Network. BUILD_DIR (default build)
# holds the program. Needs xvfb, x11-utils, xdotool and imagemagick, all in
# scripts/install-deps.
set -e
cd "$(dirname "$0")/.."
PAGE=${1:-0}
OUT=${2:-docs/images/main-window.png}
BUILD=${BUILD_DIR:-build}
MACHINE=${MACHINE:-tests/fixtures/machines/vm-kvm-debian12}
[ -x "$BUILD/vintrel" ] || { echo "screenshot: build Vintrel first ($BUILD/vintrel)" >&2; exit 1; }
CONFIG=$(mktemp -d)
trap 'rm -rf "$CONFIG"' EXIT
mkdir -p "$(dirname "$OUT")"
OUT=$(cd "$(dirname "$OUT")" && pwd)/$(basename "$OUT")

# Runs inside the X server: start the program, wait for its window, press the
# page's toolbar button (63 pixels wide from x = 8, below the menu bar), give
# the page a moment to settle, and take the window alone.
cat >"$CONFIG/shoot.sh" <<'SHOT'
"$1" --snapshot "$2" --no-update-check &
pid=$!
title="Vintrel 2.3"
i=0
until xwininfo -name "$title" >/dev/null 2>&1; do
  i=$((i + 1)); [ $i -lt 300 ] || { echo "screenshot: no window appeared" >&2; kill $pid; exit 1; }
  sleep 0.1
done
sleep 2
if [ "$4" -gt 0 ]; then
  xdotool mousemove --window "$(xwininfo -name "$title" | awk '/Window id:/ {print $4}')" $((8 + 63 * $4 + 31)) 55 click 1
  xdotool mousemove 0 0
  sleep 2
fi
import -window "$title" "$3"
kill $pid
SHOT
env XDG_CONFIG_HOME="$CONFIG" LANG=C.UTF-8 LC_ALL= LANGUAGE= \
  xvfb-run -a -s "-screen 0 1280x1024x24" sh "$CONFIG/shoot.sh" "$BUILD/vintrel" "$MACHINE" "$OUT" "$PAGE"
identify -format "screenshot: $OUT, %wx%h\n" "$OUT"
