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

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
reply="$tmp/load_vault.json"
args="$(python3 -c 'import json, sys; print(json.dumps({"vaultPath": sys.argv[1]}))' "$VAULT")"
if [ -x "$BIN" ] && "$BIN" --invoke load_vault "$args" > "$reply" 2> "$tmp/err"; then
  echo "load_vault reply from $BIN"
else
  # Without a working binary, the same records made here: the walk skips ignored
  # folders, keeps files ending in ".md", and sorts by lower-cased rel_path.
  echo "load_vault through $BIN failed ($(head -c 200 "$tmp/err" 2>/dev/null)); building the reply in Python"
  python3 - "$VAULT" "$reply" <<'PY'
import json, os, sys
vault, out = sys.argv[1], sys.argv[2]
ignored = lambda d: d.startswith(".") or d in ("node_modules", "_code", "_assets")
notes = []
for root, dirs, files in os.walk(vault):
    dirs[:] = [d for d in dirs if not ignored(d)]
    for f in files:
        if not f.endswith(".md") or f == ".md":
            continue
        path = os.path.join(root, f)
        rel = os.path.relpath(path, vault).replace("\\", "/")
        try:
            content = open(path, encoding="utf-8").read()
        except (OSError, UnicodeDecodeError):
            content = ""
        notes.append({"rel_path": rel, "abs_path": path, "name": f[:-3], "content": content})
notes.sort(key=lambda n: n["rel_path"].lower().encode())
with open(out, "w", encoding="utf-8") as f:
    json.dump(notes, f, ensure_ascii=False, separators=(",", ":"))
PY
fi

ORVO_BENCH_VAULT_JSON="$reply" npx vitest run --config bench/vitest.bench.config.ts bench/ui_notes.bench.ts
