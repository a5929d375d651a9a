#!/usr/bin/env bash
# load_vault over a generated vault of 10,000 notes, against a plain read of the same
# files measured in the same run (warm cache, best of several interleaved runs), and
# the peak memory of the load against the notes' bytes.
#   BENCH_NOTES (10000)  BENCH_RUNS (5)  ORVO_QUIRN_BIN (build/orvo-quirn)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${ORVO_QUIRN_BIN:-build/orvo-quirn}
NOTES=${BENCH_NOTES:-10000}
RUNS=${BENCH_RUNS:-5}
if [ ! -x "$BIN" ]; then
  echo "load_vault.sh: $BIN is missing; build first (scripts/build)" >&2
  exit 1
fi

# The generated vault is shared by the benchmarks and kept next to the binary.
source bench/generated_vault.sh

python3 - "$BIN" "$VAULT" "$RUNS" <<'PY'
import json, os, subprocess, sys, time

bin_path, vault, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
ignored = lambda d: d.startswith(".") or d in ("node_modules", "_code", "_assets")
notes = []
for root, dirs, files in os.walk(vault):
    dirs[:] = [d for d in dirs if not ignored(d)]
    notes += [os.path.join(root, f) for f in files if f.endswith(".md") and not f == ".md"]
note_bytes = sum(os.path.getsize(p) for p in notes)
for p in notes:  # warm the page cache
    with open(p, "rb") as f:
        f.read()

raw_cmd = ["sh", "-c", 'find "$0" -name "*.md" -print0 | xargs -0 cat > /dev/null', vault]
load_cmd = [bin_path, "--invoke", "load_vault", json.dumps({"vaultPath": vault})]

def timed(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start

def peak_kb(cmd):
    # Through /usr/bin/time where present: a child forked from this (large) Python
    # process could report the parent's pages as its own peak.
    if os.access("/usr/bin/time", os.X_OK):
        out = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, check=True, text=True).stderr
        return int(out.strip().splitlines()[-1])
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if status != 0:
        sys.exit(f"{cmd[1]} failed")
    return usage.ru_maxrss

# Interleaved, so that both see the same load on the machine.
raw, load = [], []
for _ in range(runs):
    raw.append(timed(raw_cmd))
    load.append(timed(load_cmd))
peak = peak_kb(load_cmd) * 1024
rest = peak_kb([bin_path, "--version"]) * 1024
reply = subprocess.run(load_cmd, stdout=subprocess.PIPE, check=True).stdout
count = len(json.loads(reply))

mb = lambda b: f"{b / 1e6:.1f} MB"
verdict = lambda ok: "within target" if ok else "OVER TARGET"
ratio = min(load) / min(raw)
mem_ratio = peak / note_bytes
print(f"vault: {len(notes)} notes, {mb(note_bytes)} of notes; reply {mb(len(reply))}, {count} records")
print(f"raw read (find | xargs cat), best of {runs}: {min(raw):.3f} s")
print(f"load_vault (--invoke, reply to /dev/null), best of {runs}: {min(load):.3f} s")
print(f"ratio load_vault / raw read: {ratio:.2f} (target <= 2: {verdict(ratio <= 2)})")
print(f"peak memory of load_vault: {mb(peak)} = {mem_ratio:.2f}x the notes' bytes (target <= 3: {verdict(mem_ratio <= 3)})")
print(f"  of which the idle process (--version): {mb(rest)}; the load itself: {mb(peak - rest)} = "
      f"{(peak - rest) / note_bytes:.2f}x")
PY
