# Sourced by the interface benchmarks after generated_vault.sh: sets REPLY to a file
# holding the load_vault reply for $VAULT, from $BIN when it runs, else built in Python
# the way the scan builds it. The caller removes $tmp.
tmp="$(mktemp -d)"
REPLY_FILE="$tmp/load_vault.json"
args="$(python3 -c 'import json, sys; print(json.dumps({"vaultPath": sys.argv[1]}))' "$VAULT")"
if [ -x "$BIN" ] && "$BIN" --invoke load_vault "$args" > "$REPLY_FILE" 2> "$tmp/err"; then
  echo "load_vault reply from $BIN"
else
  echo "load_vault through $BIN failed ($(head -c 200 "$tmp/err" 2>/dev/null)); building the reply in Python"
  python3 - "$VAULT" "$REPLY_FILE" <<'PY'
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
