#!/usr/bin/env bash
# Opening each vault view (Business OS, Tags, Dashboards, People, Reviews, Housekeeping,
# the folder view) on a generated vault of 10,000 notes, against one JSON.parse of the
# same load_vault reply measured in the same run.
#   BENCH_NOTES (10000)  ORVO_QUIRN_BIN (build/orvo-quirn)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${ORVO_QUIRN_BIN:-build/orvo-quirn}
NOTES=${BENCH_NOTES:-10000}

source bench/generated_vault.sh
source bench/vault_reply.sh
trap 'rm -rf "$tmp"' EXIT

ORVO_BENCH_VAULT_JSON="$REPLY_FILE" npx vitest run --config bench/vitest.bench.config.ts bench/ui_views.bench.tsx
