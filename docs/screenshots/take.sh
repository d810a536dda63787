#!/usr/bin/env bash
# Takes the README's screenshots with the game's own automation: the home screen, the board game,
# level mode and, where the build has it, the falling-brick game.
#   docs/screenshots/take.sh [build/grainfit]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
game="${1:-$here/../../build/grainfit}"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT

shoot() {  # NAME, then the script's lines
  local name="$1"
  shift
  rm -rf "$data"/*
  printf '%s\n' "store set run_tutorial 0" "store set coin 1250" "$@" "screenshot $here/$name.png" quit |
    "$game" --headless --data-dir "$data" --seed 7 --language EN >/dev/null 2>&1
}

shoot home "store set level_unlock 12" "load HomeScene" "step 1.2"
shoot board "tap PlayButton" "step 1"
shoot levels "store set level_unlock 5" "tap LevelButton" "step 1"
shoot settings "tap SettingsButton" "step 0.8"
shoot shop "tap ShopButton" "step 0.4"
if printf 'load ClassicScene\nquit\n' | "$game" --headless --data-dir "$data" 2>/dev/null | grep -q '"ok":true,"scene":"ClassicScene"'; then
  shoot bricks "tap ClassicButton" "step 3"
fi
ls "$here"/*.png
