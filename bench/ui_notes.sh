#!/usr/bin/env bash
# Note index and search over a generated vault of 10,000 notes: indexing against
# JSON.parse of the same load_vault reply, searchNotes against one includes() pass over
# every note's search text, both baselines measured in the same run.
#   BENCH_NOTES (10000)  ORVO_QUIRN_BIN (build/orvo-quirn)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${ORVO_QUIRN_BIN:-build/orvo-quirn}
NOTES=${BENCH_NOTES:-10000}

# The generated vault is shared by the benchmarks and kept next to the binary.
source bench/generated_vault.sh

source bench/vault_reply.sh
trap 'rm -rf "$tmp"' EXIT

ORVO_BENCH_VAULT_JSON="$REPLY_FILE" npx vitest run --config bench/vitest.bench.config.ts bench/ui_notes.bench.ts
