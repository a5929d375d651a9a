#!/usr/bin/env bash
# git_sync of one changed note against a local bare origin (commit, pull --rebase,
# count, force-push of the review branch, pull request lookup through a stand-in gh),
# against one plain `git status` of the same clone measured in the same run. The
# program's own start (an `is_git_repo` call) is measured too and taken off.
#   BENCH_RUNS (7)  ORVO_QUIRN_BIN (build/orvo-quirn)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$(realpath "${ORVO_QUIRN_BIN:-build/orvo-quirn}")
RUNS=${BENCH_RUNS:-7}
if [ ! -x "$BIN" ]; then
  echo "git_sync.sh: $BIN is missing; build first (scripts/build)" >&2
  exit 1
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/home" "$WORK/bin"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" GIT_CONFIG_NOSYSTEM=1
printf '[user]\n\tname = Bench\n\temail = bench@example.com\n' > "$HOME/.gitconfig"
printf '#!/bin/sh\necho bench-box\n' > "$WORK/bin/hostname"
# An open pull request exists: the lookup prints its number, as the real CLI does.
printf '#!/bin/sh\ncase "$1 $2" in "pr list") echo 1 ;; "--version ") echo "gh version 2" ;; *) exit 1 ;; esac\n' > "$WORK/bin/gh"
chmod +x "$WORK/bin/hostname" "$WORK/bin/gh"
export PATH="$WORK/bin:$PATH" ORVO_QUIRN_GH_LOCATIONS=""

git init -q --bare -b main "$WORK/origin.git"
cp -r examples/demo-vault "$WORK/vault"
git -C "$WORK/vault" init -q -b main
git -C "$WORK/vault" add -A
git -C "$WORK/vault" commit -q -m "Demo vault"
git -C "$WORK/vault" remote add origin "$WORK/origin.git"
git -C "$WORK/vault" push -q -u origin main

python3 - "$BIN" "$WORK/vault" "$RUNS" <<'PY'
import json, subprocess, sys, time

bin_path, vault, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
note = vault + "/30 Sales/Pricing.md"

def timed(cmd):
    start = time.perf_counter()
    out = subprocess.run(cmd, stdout=subprocess.PIPE, check=True).stdout
    return time.perf_counter() - start, out

status_cmd = ["git", "-C", vault, "status"]
start_cmd = [bin_path, "--invoke", "is_git_repo", json.dumps({"path": vault})]
sync_cmd = [bin_path, "--invoke", "git_sync", json.dumps({"path": vault, "message": "Edit: Pricing", "push": True})]

status, start, sync = [], [], []
for i in range(runs):  # interleaved, so that all three see the same load
    status.append(timed(status_cmd)[0])
    start.append(timed(start_cmd)[0])
    with open(note, "a") as f:
        f.write(f"\nBench line {i}.\n")
    t, out = timed(sync_cmd)
    sync.append(t)
    if b"Proposed for review (PR #1)" not in out:
        sys.exit(f"unexpected sync reply: {out!r}")

best = lambda xs: min(xs)
work = best(sync) - best(start)
print(f"git status (plain), best of {runs}: {best(status) * 1000:.1f} ms")
print(f"program start (--invoke is_git_repo), best of {runs}: {best(start) * 1000:.1f} ms")
print(f"git_sync of one changed note (--invoke), best of {runs}: {best(sync) * 1000:.1f} ms; without the start: {work * 1000:.1f} ms")
print(f"ratio sync / git status: {work / best(status):.1f}")
PY
