#!/usr/bin/env bash
# grainfit-db --web serving the browser game's largest file (a 12 MB .data): the server's memory
# while 200 clients have asked for it and read nothing, and the rate of whole downloads by 8
# clients at once (40 in all), plain and gzip.
# Usage: bench/web_serve.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
db=$build/grainfit-db
[ -x "$db" ] || { echo "no $db; build first" >&2; exit 1; }

dir=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/web"
head -c $((9 << 20)) /dev/urandom | base64 -w 0 >"$dir/web/grainfit.data"  # 12 MiB of text
gzip -k -1 "$dir/web/grainfit.data"
"$db" --listen 127.0.0.1:0 --web "$dir/web" >"$dir/out" 2>"$dir/err" &
server=$!
for _ in $(seq 100); do grep -q listening "$dir/out" && break; sleep 0.05; done
port=$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' "$dir/out")
[ -n "$port" ] || { cat "$dir/err" >&2; exit 1; }

kb() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/status"; }
echo "idle: VmRSS $(kb "$server" VmRSS) kB"

python3 - "$port" "$server" <<'PY'
import socket, sys, time
port, pid = int(sys.argv[1]), sys.argv[2]
def kb(key):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(key + ":"):
            return int(line.split()[1])
held = []
for _ in range(200):
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
    s.sendall(b"GET /grainfit.data HTTP/1.1\r\nHost: x\r\n\r\n")
    held.append(s)
time.sleep(2)  # the server fills what the sockets take, then waits on each reader
print(f"200 readers holding a 12 MB file: VmRSS {kb('VmRSS')} kB, VmHWM {kb('VmHWM')} kB")
for s in held:
    s.close()
PY

download() {  # $1: extra curl header
  local t0 t1
  t0=$(date +%s.%N)
  local pids
  for _ in 1 2 3 4 5; do
    pids=()
    for _ in 1 2 3 4 5 6 7 8; do
      curl -s -o /dev/null ${1:+-H "$1"} "http://127.0.0.1:$port/grainfit.data" &
      pids+=($!)
    done
    wait "${pids[@]}"
  done
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" -v what="$2" -v mb="$3" \
    'BEGIN { printf "%s: 40 downloads in %.2f s, %.0f MB/s\n", what, b - a, 40 * mb / (b - a) }'
}
plain_mb=12.0
gz_mb=$(awk -v s="$(stat -c %s "$dir/web/grainfit.data.gz")" 'BEGIN { printf "%.1f", s / 1048576 }')
download "" "plain" "$plain_mb"
download "Accept-Encoding: gzip" "gzip ($gz_mb MB)" "$gz_mb"
