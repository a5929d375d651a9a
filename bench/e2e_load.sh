#!/usr/bin/env bash
# The workspace end to end, in browser mode (Chromium) and in the desktop window
# (WebKitWebDriver under Xvfb), over a 2-note vault, the demo vault and generated vaults
# of 10,000 and 50,000 notes: first note, index ready, reload after a change, keystrokes
# and peak memory, each against a baseline measured in the same run (see
# bench/e2e_load.bench.ts). Needs build/orvo-quirn.
#   BENCH_SIZES ("10000 50000")  BENCH_RUNS (3)  BENCH_DOORS ("browser desktop")  ORVO_QUIRN_BIN
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${ORVO_QUIRN_BIN:-build/orvo-quirn}
if [ ! -x "$BIN" ]; then
  echo "e2e_load.sh: $BIN is missing; build first (scripts/build)" >&2
  exit 1
fi
vaults=()
for NOTES in ${BENCH_SIZES-10000 50000}; do
  source bench/generated_vault.sh
  vaults+=("$NOTES=$VAULT")
done
export ORVO_QUIRN_BIN="$(realpath "$BIN")" ORVO_BENCH_VAULTS="${vaults[*]}"
exec xvfb-run -a -s "-screen 0 1920x1080x24" \
  scripts/with-keyring npx vitest run --config bench/vitest.bench.config.ts bench/e2e_load.bench.ts
