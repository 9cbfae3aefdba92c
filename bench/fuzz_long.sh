#!/bin/sh
# Long fuzzing runs (not a test): every target for the given seconds
# (default 300) on its seeds and the corpus grown by earlier runs.
exec "$(dirname "$0")/../scripts/fuzz" "${1:-300}"
