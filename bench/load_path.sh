#!/usr/bin/env bash
# The load path in browser mode over a generated vault (bench/load_path.mjs): first note
# drawn, index ready, reload after one changed note. BASE_BIN, when set, is measured in
# the same run as the baseline (for instance the build of the previous commit).
#   BENCH_NOTES (10000)  BENCH_RUNS (3)  ORVO_QUIRN_BIN (build/orvo-quirn)  BASE_BIN
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${ORVO_QUIRN_BIN:-build/orvo-quirn}
NOTES=${BENCH_NOTES:-10000}
RUNS=${BENCH_RUNS:-3}
source bench/generated_vault.sh
# The vault opens on Home, which another note links to, so its backlinks show once the
# index is ready; the run appends words to Home.
if [ ! -f "$VAULT/Home.md" ]; then
  printf '# Home\n\nStart here.\n' > "$VAULT/Home.md"
  printf '# Links home\n\nBack to [[Home]].\n' > "$VAULT/Links home.md"
fi
printf '# Home\n\nStart here.\n' > "$VAULT/Home.md"
node bench/load_path.mjs "$VAULT" "$RUNS" "$(realpath "$BIN")" ${BASE_BIN:+"$(realpath "$BASE_BIN")"}
