#!/usr/bin/env bash
# grainfit-db --web serving the browser game's largest file (a 12 MB .data): the server's memory
# while 200 clients have asked for it and read nothing, and the rate of whole downloads by 8
# clients at once (40 in all), plain and gzip.
# Usage: bench/web_serve.sh [build-dir]   (needs python3)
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

# 40 whole downloads, 8 at a time, plain and gzip: the seconds they took and the rate.
python3 - "$port" "$(stat -c %s "$dir/web/grainfit.data.gz")" <<'PY'
import http.client, sys, threading, time
port, gz = int(sys.argv[1]), int(sys.argv[2])
def fetch(headers, sizes):
    c = http.client.HTTPConnection("127.0.0.1", port)
    c.request("GET", "/grainfit.data", headers=headers)
    sizes.append(len(c.getresponse().read()))
    c.close()
for what, headers in (("plain", {}), (f"gzip ({gz / 1048576:.1f} MB)", {"Accept-Encoding": "gzip"})):
    sizes = []
    start = time.monotonic()
    for _ in range(5):
        threads = [threading.Thread(target=fetch, args=(headers, sizes)) for _ in range(8)]
        for t in threads: t.start()
        for t in threads: t.join()
    took = time.monotonic() - start
    print(f"{what}: {len(sizes)} downloads in {took:.2f} s, {sum(sizes) / 1048576 / took:.0f} MB/s")
PY
