#!/usr/bin/env bash
# Time to the first streamed token through the backend's AI gateway route (browser
# mode, in Node and in the page) against a direct request to the same loopback fake
# gateway, measured in the same run. Needs build/orvo-quirn.
#   BENCH_RUNS (15)  ORVO_QUIRN_BIN (build/orvo-quirn)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${ORVO_QUIRN_BIN:-build/orvo-quirn}
if [ ! -x "$BIN" ]; then
  echo "gateway_route.sh: $BIN is missing; build first (scripts/build)" >&2
  exit 1
fi
ORVO_QUIRN_BIN="$(realpath "$BIN")" npx vitest run --config bench/vitest.bench.config.ts bench/gateway_route.bench.ts
