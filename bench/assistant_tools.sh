#!/usr/bin/env bash
# The assistant's search_notes tool over a generated vault of 10,000 notes, against one
# searchNotes call on the same notes in the same run (target ≤ 2×).
#   BENCH_NOTES (10000)  ORVO_QUIRN_BIN (build/orvo-quirn)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${ORVO_QUIRN_BIN:-build/orvo-quirn}
NOTES=${BENCH_NOTES:-10000}
source bench/generated_vault.sh

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
reply="$tmp/load_vault.json"
args="$(python3 -c 'import json, sys; print(json.dumps({"vaultPath": sys.argv[1]}))' "$VAULT")"
if ! "$BIN" --invoke load_vault "$args" > "$reply"; then
  echo "assistant_tools: load_vault through $BIN failed; run scripts/build first" >&2
  exit 1
fi
ORVO_BENCH_VAULT_JSON="$reply" npx vitest run --config bench/vitest.bench.config.ts bench/assistant_tools.bench.ts
