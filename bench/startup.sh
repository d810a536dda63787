#!/usr/bin/env bash
# Start-up to the first home-screen frame (headless, a script that only quits), whole process,
# beside a bare SDL program that opens a window and draws one text line, in the same run: median
# wall time and peak memory over ten runs each. A first start gets a new data folder every run; a
# warm one reuses one. With --busy-disk a writer keeps the disk syncing meanwhile.
# Usage: bench/startup.sh [--busy-disk] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
busy=0
if [ "${1:-}" = "--busy-disk" ]; then
  busy=1
  shift
fi
build=${1:-build}
# On the build's disk, not a memory file system, so that syncing costs what it costs.
work=$(mktemp -d -p "$build" startup-bench.XXXXXX)
writer=
trap '[ -n "$writer" ] && kill "$writer" 2>/dev/null; rm -rf "$work"' EXIT
printf 'quit\n' > "$work/quit.txt"
printf 'screenshot /dev/null\nquit\n' > "$work/shot.txt"
if [ "$busy" = 1 ]; then
  (while :; do dd if=/dev/zero of="$work/busy" bs=1M count=32 conv=fdatasync status=none; done) &
  writer=$!
  sleep 1
fi

# Prints the median wall milliseconds and peak KiB of ten runs of a command; a {} in it is a new
# empty folder each run.
runs() {
  local times=() peaks=()
  for i in $(seq 1 10); do
    local t0 t1 peak fresh args=()
    fresh=$(mktemp -d -p "$work")
    for a in "$@"; do args+=("${a//\{\}/$fresh}"); done
    t0=$(date +%s%N)
    peak=$(/usr/bin/time -f "%M" "${args[@]}" 2>&1 >/dev/null | tail -n 1)
    t1=$(date +%s%N)
    rm -rf "$fresh"
    times+=("$(( (t1 - t0) / 100000 ))")
    peaks+=("$peak")
  done
  local t p
  t=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 5p)
  p=$(printf '%s\n' "${peaks[@]}" | sort -n | sed -n 5p)
  printf '%d.%d ms wall, %d KiB peak (median of 10)\n' $((t / 10)) $((t % 10)) "$p"
}

mkdir -p "$work/warm"
"$build/grainfit" --headless --data-dir "$work/warm" --script "$work/quit.txt" >/dev/null 2>&1
[ "$busy" = 1 ] && echo "(the disk kept busy by a syncing writer)"
printf '%-44s ' "grainfit, first start, to the first home frame:"; runs "$build/grainfit" --headless --data-dir {} --script "$work/quit.txt"
printf '%-44s ' "grainfit, warm start, to the first home frame:"; runs "$build/grainfit" --headless --data-dir "$work/warm" --script "$work/quit.txt"
printf '%-44s ' "grainfit, and a screenshot of it:"; runs "$build/grainfit" --headless --data-dir "$work/warm" --script "$work/shot.txt"
printf '%-44s ' "bare SDL program, one text line:"; runs "$build/bench/grainfit_bench_bare_sdl" --headless
