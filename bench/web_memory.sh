#!/usr/bin/env bash
# The browser build's memory over many screen changes: the wasm memory after N and after 4N trips
# from the home screen to the bricks and puzzle screens and back. Flat when nothing leaks.
#   bench/web_memory.sh [DIST] [N]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DIST=${1:-$ROOT/build-web/dist}
N=${2:-25}
for trips in "$N" $((4 * N)); do
  {
    for ((i = 0; i < trips; i++)); do
      printf 'load ClassicScene\nstep 0.2\nload GrainfitScene\nstep 0.2\nload HomeScene\nstep 0.2\n'
    done
    echo quit
  } | node --no-experimental-fetch "$ROOT/bench/web_heap.cjs" "$DIST" 2>&1 >/dev/null | sed -n "s/^wasm memory: /$trips trips: /p"
done
