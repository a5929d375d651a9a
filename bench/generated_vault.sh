# Sourced by the benchmarks: sets VAULT to a generated vault of $NOTES notes kept next
# to $BIN, and makes it again when the generator or the count changes.
mkdir -p "$(dirname "$BIN")"
VAULT="$(cd "$(dirname "$BIN")" && pwd)/bench-vault-$NOTES"
stamp="$VAULT/.generator"
want="$(sha256sum bench/gen_vault.py | cut -d' ' -f1) $NOTES"
if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  echo "generating $NOTES notes into $VAULT"
  rm -rf "$VAULT"
  python3 bench/gen_vault.py "$VAULT" --notes "$NOTES"
  echo "$want" > "$stamp"
fi
