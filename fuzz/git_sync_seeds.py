#!/usr/bin/env python3
"""Writes the seed inputs of the git_sync target into corpus/git_sync/.

The target reads its input with libFuzzer's FuzzedDataProvider: the publish flag and
each child's kind are single bytes taken from the end of the input, and each child's
standard output and error are strings taken from the front, each ended by a backslash
and another character. The scenarios below are written as the children they script.
"""
import os

OK, FAIL, TIMEOUT, NOT_STARTED = 4, 3, 1, 0
HERE = os.path.dirname(os.path.abspath(__file__))


def seed(push, children):
    front, back = b"", [1 if push else 0]
    for kind, out, err in children:
        for text in (out, err):
            front += text.encode().replace(b"\\", b"\\\\") + b"\\|"
        back.append(kind)
    return front + bytes(reversed(back))


STATUS = [(OK, " M notes/a.md\n?? b.md\n", ""), (OK, "2\t1\n", "")]
COMMIT = [(OK, " M notes/a.md\n", ""), (OK, "", ""), (OK, "[main 1a2b3c4] Sync\n", "")]
UP_TO_PUSH = [
    (OK, ".git/rebase-merge\n.git/rebase-apply\n", ""),
    (OK, "Already up to date.\n", ""),
    (OK, "1\n", ""),
    (OK, "Ana-Laptop.local\n", ""),
    (OK, "", "To github.com:acme/vault.git\n + 1a2b3c4...5d6e7f8 HEAD -> desktop-sync-ana-laptop\n"),
    (OK, "gh version 2.46.0 (2024-03-20)\n", ""),
]

SCENARIOS = {
    "commit_only": (False, STATUS + COMMIT),
    "publish_new_pr": (True, STATUS + COMMIT + UP_TO_PUSH + [
        (OK, "\n", ""), (OK, "Ana-Laptop\n", ""), (OK, "https://github.com/acme/vault/pull/42\n", "")]),
    "publish_open_pr": (True, STATUS + COMMIT + UP_TO_PUSH + [(OK, "17\n", "")]),
    "pull_conflict": (True, STATUS + COMMIT + [
        (OK, ".git/rebase-merge\n.git/rebase-apply\n", ""),
        (FAIL, "", "CONFLICT (content): Merge conflict in notes/a.md\nerror: could not apply 1a2b3c4\n"),
        (OK, ".git/rebase-merge\n.git/rebase-apply\n", ""),
        (OK, "0\n", "")]),
    "push_timed_out": (True, STATUS + [(OK, "", "")] + UP_TO_PUSH[:4] + [(TIMEOUT, "", "")]),
    "no_gh": (True, [(NOT_STARTED, "", ""), (FAIL, "", "fatal: no upstream configured for branch 'main'\n")]
              + [(OK, "", "")] + UP_TO_PUSH[:5] + [(NOT_STARTED, "", "")]),
}

if __name__ == "__main__":
    out_dir = os.path.join(HERE, "corpus", "git_sync")
    os.makedirs(out_dir, exist_ok=True)
    for name, (push, children) in SCENARIOS.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(seed(push, children))
