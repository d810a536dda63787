#!/usr/bin/env bash
# Start-up to the first home-screen frame (headless, a script that only quits), whole process,
# beside a bare SDL program that opens a window and draws one text line, in the same run: median
# wall time and peak memory over ten runs each. Usage: bench/startup.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
printf 'quit\n' > "$data/quit.txt"
printf 'screenshot /dev/null\nquit\n' > "$data/shot.txt"

# Prints the median wall milliseconds and peak KiB of ten runs of a command.
runs() {
  local times=() peaks=()
  for i in $(seq 1 10); do
    local t0 t1 peak
    t0=$(date +%s%N)
    peak=$(/usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -n 1)
    t1=$(date +%s%N)
    times+=("$(( (t1 - t0) / 100000 ))")
    peaks+=("$peak")
  done
  local t p
  t=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 5p)
  p=$(printf '%s\n' "${peaks[@]}" | sort -n | sed -n 5p)
  printf '%d.%d ms wall, %d KiB peak (median of 10)\n' $((t / 10)) $((t % 10)) "$p"
}

printf '%-40s ' "grainfit, to the first home frame:"; runs "$build/grainfit" --headless --data-dir "$data" --script "$data/quit.txt"
printf '%-40s ' "grainfit, and a screenshot of it:"; runs "$build/grainfit" --headless --data-dir "$data" --script "$data/shot.txt"
printf '%-40s ' "bare SDL program, one text line:"; runs "$build/bench/grainfit_bench_bare_sdl" --headless
