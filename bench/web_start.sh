#!/usr/bin/env bash
# The browser build's download and start budgets in Debian's headless Chromium (see
# bench/web_start.mjs). Build first with scripts/web --check (it puts puppeteer-core under
# build-web/tools).
#   bench/web_start.sh [SHOTS_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${GRAINFIT_WEB_BUILD:-$ROOT/build-web}
[ -f "$OUT/dist/grainfit.wasm" ] || { echo "no browser build in $OUT/dist: run scripts/web" >&2; exit 1; }
[ -d "$OUT/tools/node_modules/puppeteer-core" ] || { echo "no puppeteer-core in $OUT/tools: run scripts/web --check" >&2; exit 1; }
GRAINFIT_WEB_TOOLS=$OUT/tools NODE_PATH= exec node "$ROOT/bench/web_start.mjs" "$OUT/dist" "$@"
