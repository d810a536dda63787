#!/usr/bin/env bash
# Takes the README's screenshots with the game's own automation: the home screen, the board game,
# level mode, the panels, the leaderboard (with curl, on a table filled here) and, where the build
# has it, the falling-brick game.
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
# The leaderboard: a server of its own in memory, a few players signed in over its API, and the
# game pointed at it and signed in as one more.
if command -v curl >/dev/null; then
  db="$(dirname "$game")/grainfit-db"
  "$db" --listen 127.0.0.1:0 --rules "$here/../../resources/rules.json" >"$data.db" 2>/dev/null &
  dbpid=$!
  for _ in $(seq 50); do grep -q listening "$data.db" 2>/dev/null && break; sleep 0.1; done
  url="$(sed -n 's/.*listening on //p' "$data.db")"
  for player in "Mara DE 98750" "Kenji JP 91200" "Lucía ES 87010" "Tom GB 80550" "Aylin TR 76400" \
                "Minh VN 70120" "Chloé FR 65880" "Giulia IT 61020" "João BR 55300" "Li Wei CN 50110"; do
    read -r -a p <<<"$player"
    name="${p[*]:0:${#p[@]}-2}" country="${p[-2]}" score="${p[-1]}"
    answer="$(curl -s -X POST -H 'Content-Type: application/json' -d "{\"name\":\"$name\"}" "$url/graph/login")"
    id="$(sed -n 's/.*"id":"\([^"]*\)".*/\1/p' <<<"$answer")"
    token="$(sed -n 's/.*"token":"\([^"]*\)".*/\1/p' <<<"$answer")"
    curl -s -X PUT -d "{\"CountryCode\":\"$country\",\"FbId\":\"$id\",\"Score\":$score,\"UserName\":\"$name\"}" \
      "$url/Leaderboard/$id.json?auth=$token" >/dev/null
  done
  rm -rf "$data"/*
  # Addresses are read at start: the sign-in server is set in a run of its own.
  printf '%s\n' "store set graph_url \"$url/graph\"" quit | "$game" --headless --data-dir "$data" >/dev/null 2>&1
  { printf '%s\n' "store set bestscoregrainfit 58210" "tap HighScoreButton" "step 0.3" \
      "tap LoginButton" "step 0.3" "type Ann" "tap SignInButton"
    for _ in $(seq 20); do echo "step 0.1"; sleep 0.1; done
    printf '%s\n' "step 1" "screenshot $here/leaderboard.png" quit
  } | "$game" --headless --data-dir "$data" --database-url "$url" --seed 7 --language EN >/dev/null 2>&1
  kill "$dbpid"
  rm -f "$data.db"
fi
if printf 'load ClassicScene\nquit\n' | "$game" --headless --data-dir "$data" 2>/dev/null | grep -q '"ok":true,"scene":"ClassicScene"'; then
  shoot bricks "tap ClassicButton" "step 3"
fi
ls "$here"/*.png
