#!/usr/bin/env bash
# CPU and peak memory of a still window under a virtual display without a graphics card: the home
# screen, the board screen with nothing moving, and a bare SDL program, each for ten seconds.
# Needs Xvfb (package xvfb). Usage: bench/still_window.sh [build-dir]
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

# Prints "CPU % of one core, peak KiB" of a command after it has settled for two seconds.
measure() {
  DISPLAY=$display "$@" >/dev/null 2>&1 &
  local pid=$! hz
  hz=$(getconf CLK_TCK)
  sleep 2
  local t0 t1
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep 10
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  local peak
  peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v d="$((t1 - t0))" -v hz="$hz" -v peak="$peak" 'BEGIN { printf "%5.2f %% CPU, %6d KiB peak\n", 100 * d / hz / 10, peak }'
}

printf '%-34s ' "home screen";            measure "$build/grainfit" --data-dir "$data"
printf '%-34s ' "board screen, nothing moving"; measure "$build/grainfit" --data-dir "$data" --scene GrainfitScene
printf '%-34s ' "bare SDL program, one text line";   measure "$build/bench/grainfit_bench_bare_sdl" --seconds 20
