#!/usr/bin/env bash
# Memory of the game and of its own database server on each screen: headless, and in a window
# under a virtual display (Xvfb; the buttons pressed with xdotool). One fresh game per screen,
# measured after it has settled (the configuration fetched, the leaderboard's rows drawn).
# Per process: VmRSS (resident now), VmHWM (peak resident), Pss (shared pages split between the
# processes that map them, from smaps_rollup) and threads. "sum" adds the game and the server:
# the RSS sum is the figure the budget counts.
# Usage: bench/memory.sh [build-dir] [settle-seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
settle=${2:-4}
game=$build/grainfit
[ -x "$game" ] || { echo "no $game; build first" >&2; exit 1; }

data=$(mktemp -d)
display=:$((90 + RANDOM % 100))
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT
printf 'store set run_tutorial 0\nquit\n' | "$game" --headless --data-dir "$data" >/dev/null 2>&1

# "rss hwm pss threads" of one process, in KiB; zeros when it is gone.
sample() {
  local pid=$1
  [ -r "/proc/$pid/status" ] || { echo "0 0 0 0"; return; }
  local rss hwm thr pss
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  thr=$(awk '/^Threads/ {print $2}' "/proc/$pid/status")
  pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
  echo "${rss:-0} ${hwm:-0} ${pss:-0} ${thr:-0}"
}

# The game's database server: its child process, if any.
child_of() {
  local kids
  kids=$(cat /proc/"$1"/task/*/children 2>/dev/null || true)
  echo "${kids%% *}" | tr -d ' \n'
}

header() {
  printf '%-11s %-8s | %-27s | %-27s | %s\n' "screen" "run" "game: RSS   peak    PSS  thr" \
    "server: RSS  peak    PSS thr" "sum: RSS  peak   PSS (MB)"
}

# Prints one line for the game `pid` on `screen`.
report() {
  local screen=$1 run=$2 pid=$3 db g s
  db=$(child_of "$pid")
  read -r -a g <<<"$(sample "$pid")"
  if [ -n "$db" ]; then read -r -a s <<<"$(sample "$db")"; else s=(0 0 0 0); fi
  awk -v sc="$screen" -v run="$run" -v g="${g[*]}" -v s="${s[*]}" 'BEGIN {
    split(g, a, " "); split(s, b, " ");
    printf "%-11s %-8s | %6.1f %6.1f %6.1f %3d | %6.1f %6.1f %6.1f %3d | %6.1f %6.1f %6.1f\n",
      sc, run, a[1] / 1024, a[2] / 1024, a[3] / 1024, a[4], b[1] / 1024, b[2] / 1024, b[3] / 1024, b[4],
      (a[1] + b[1]) / 1024, (a[2] + b[2]) / 1024, (a[3] + b[3]) / 1024 }'
}

# What reaches each screen from the home screen: a button, or a scene and mode at start.
SCREENS=(home board levels bricks shop settings leaderboard)
declare -A BUTTON=([board]=PlayButton [levels]=LevelButton [bricks]=ClassicButton
  [shop]=ShopButton [settings]=SettingsButton [leaderboard]=HighScoreButton)

header

# Headless: the console presses the button, then the game runs in real time until it settles.
for screen in "${SCREENS[@]}"; do
  coproc GAME { exec "$game" --headless --data-dir "$data" 2>/dev/null; }
  pid=$GAME_PID
  ask() { echo "$1" >&"${GAME[1]}"; local line; read -r line <&"${GAME[0]}"; echo "$line"; }
  # The server reports its port in real time; wait for it and the configuration's answer.
  for _ in $(seq 100); do
    answer=$(ask "online")
    case $answer in *'"address":"http'*'"inFlight":0'*) break ;; esac
    ask "step 0.05" >/dev/null
    sleep 0.05
  done
  [ -n "${BUTTON[$screen]:-}" ] && ask "tap ${BUTTON[$screen]}" >/dev/null
  for _ in $(seq $((settle * 10))); do ask "step 0.1" >/dev/null; sleep 0.1; done
  report "$screen" headless "$pid"
  ask quit >/dev/null || true
  wait "$pid" 2>/dev/null || true
done

command -v Xvfb >/dev/null && command -v xdotool >/dev/null || {
  echo "no Xvfb or xdotool: window runs skipped" >&2
  exit 0
}

# Where each button sits on the 720 x 1280 reference screen, from the home screen's objects.
objects=$(printf 'objects\nquit\n' | "$game" --headless --data-dir "$data" 2>/dev/null | head -1)
rect_of() {
  grep -o "\"name\":\"$1\",[^]]*\],\"rect\":\[[^]]*\]" <<<"$objects" | sed 's/.*"rect":\[\([^]]*\)\]/\1/' | head -1
}

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
for screen in "${SCREENS[@]}"; do
  # The dummy audio driver opens a device as speakers would, so the sound is loaded as at home.
  SDL_AUDIODRIVER=dummy DISPLAY=$display "$game" --data-dir "$data" >/dev/null 2>&1 &
  pid=$!
  window=$(DISPLAY=$display timeout 10 xdotool search --sync --pid "$pid" 2>/dev/null | head -1)
  sleep 2
  if [ -n "${BUTTON[$screen]:-}" ] && [ -n "$window" ]; then
    IFS=, read -r rx ry rw rh <<<"$(rect_of "${BUTTON[$screen]}")"
    eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$window")"
    # The portrait frame is letterboxed into the window.
    read -r cx cy <<<"$(awk -v w="$WIDTH" -v h="$HEIGHT" -v x="$rx" -v y="$ry" -v rw="$rw" -v rh="$rh" 'BEGIN {
      s = w / 720 < h / 1280 ? w / 720 : h / 1280; ox = (w - 720 * s) / 2; oy = (h - 1280 * s) / 2;
      printf "%d %d\n", ox + (x + rw / 2) * s, oy + (y + rh / 2) * s }')"
    DISPLAY=$display xdotool mousemove --window "$window" "$cx" "$cy" click 1
  fi
  sleep "$settle"
  report "$screen" window "$pid"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done
