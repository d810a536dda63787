#!/usr/bin/env bash
# Time from process start to the first drawn frame of the home screen (headless, software
# renderer), over several runs, with public tools only.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/grainfit}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
for i in $(seq 1 10); do
  /usr/bin/time -f "%e s wall, %M KiB peak" "$bin" --headless --data-dir "$data" --script bench/first_frame.txt \
    2>&1 >/dev/null | tail -n 1
done
