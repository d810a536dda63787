#!/usr/bin/env bash
# CPU, wake-ups and peak memory of a still window under a virtual display without a graphics card:
# the home screen while its decorations move and once they rest, the board screen with nothing
# moving, the falling-block game ltris at its menu (when installed) and a bare SDL program, in one
# run. Needs Xvfb (package xvfb); ltris is optional (apt-get install ltris).
# Usage: bench/still_window.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
data=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$data"' EXIT
sleep 1
printf 'store set run_tutorial 0\nquit\n' | "$build/grainfit" --headless --data-dir "$data" >/dev/null 2>&1

hz=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Voluntary and involuntary context switches: each is a wake-up of some thread of the process.
wakes() { awk '/ctxt_switches/ {n += $2} END {print n}' /proc/"$1"/task/*/status; }
# Prints "CPU % of one core, wake-ups a second, peak KiB" of process $1 over the next $2 seconds.
sample() {
  local pid=$1 seconds=$2 t0 t1 w0 w1 peak
  t0=$(cpu "$pid"); w0=$(wakes "$pid")
  sleep "$seconds"
  t1=$(cpu "$pid"); w1=$(wakes "$pid")
  peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  awk -v d="$((t1 - t0))" -v w="$((w1 - w0))" -v hz="$hz" -v s="$seconds" -v peak="$peak" \
    'BEGIN { printf "%5.2f %% CPU, %6.1f wakes/s, %6d KiB peak\n", 100 * d / hz / s, w / s, peak }'
}
start() {
  DISPLAY=$display HOME=$data "$@" >/dev/null 2>&1 &
  echo $!
}
stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
row() { printf '%-44s ' "$1"; }

# The home screen's pulse and bob play for ten seconds after the last input, then hold still.
pid=$(start "$build/grainfit" --data-dir "$data")
sleep 2
row "home screen, decorations moving (2-8 s)"; sample "$pid" 6
sleep 4
row "home screen, at rest (12-22 s)"; sample "$pid" 10
stop "$pid"

pid=$(start "$build/grainfit" --data-dir "$data" --scene GrainfitScene)
sleep 2
row "board screen, nothing moving"; sample "$pid" 10
stop "$pid"

if command -v ltris >/dev/null 2>&1 || [ -x /usr/games/ltris ]; then
  pid=$(start "$(command -v ltris || echo /usr/games/ltris)")
  sleep 2
  row "ltris, at its menu"; sample "$pid" 10
  stop "$pid"
else
  row "ltris"; echo "not installed, skipped"
fi

pid=$(start "$build/bench/grainfit_bench_bare_sdl" --seconds 20)
sleep 2
row "bare SDL program, one text line"; sample "$pid" 10
stop "$pid"
