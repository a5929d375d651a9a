#!/usr/bin/env python3
"""Writes a synthetic company vault for benchmarks.

    bench/gen_vault.py OUT_DIR [--notes N] [--seed S]

Notes are 1-20 KB (most of them small), with YAML front matter (title, type,
status, tags, owner, review_date), headings, lists, tables, code blocks and
[[wiki links]] to other notes, spread over numbered top-level folders with
nested sub-folders. A few "_assets" folders hold small images, and a few names
are non-ASCII. The same seed gives the same vault.
"""
import argparse
import os
import random

TOP = ["00 Home", "10 Strategy", "20 People", "30 Sales", "31 Sales & Marketing", "40 Delivery",
       "50 Product", "60 Finance", "70 Operations", "80 Archive"]
TYPES = ["client", "product", "process", "moc", "person", "meeting", "decision", "rock"]
STATUS = ["active", "draft", "done", "on hold", "archived"]
TAGS = ["strategy", "sales", "delivery", "hiring", "finance", "ops", "q1", "q2", "q3", "q4", "risk", "okr"]
WORDS = ("the a of and to in we our team client product plan review goal quarter revenue margin "
         "pipeline delivery scope risk owner next step decision meeting notes update weekly "
         "customer support onboarding process hiring budget forecast market launch feature "
         "feedback roadmap milestone status blocker sprint retro handover contract renewal").split()
NAMES = ["Alba Ferro", "Bram Osei", "Chiara Lind", "Dev Ranjan", "Elif Kaya", "Finn Moreau",
         "Greta Holm", "Hugo Ibarra", "Ines Dubois", "Jonas Weber"]
PNG_1PX = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                        "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082")


def sentence(rng):
    n = rng.randint(6, 18)
    s = " ".join(rng.choice(WORDS) for _ in range(n))
    return s[0].upper() + s[1:] + "."


def paragraph(rng, titles):
    parts = []
    for _ in range(rng.randint(2, 6)):
        s = sentence(rng)
        if rng.random() < 0.3:
            target = rng.choice(titles)
            link = f"[[{target}]]" if rng.random() < 0.7 else f"[[{target}|see here]]"
            s = s[:-1] + " " + link + "."
        parts.append(s)
    return " ".join(parts)


def note_body(rng, title, titles, size):
    out = [f"# {title}", ""]
    section = 0
    while sum(len(x) + 1 for x in out) < size:
        section += 1
        out += [f"## Section {section}", "", paragraph(rng, titles), ""]
        r = rng.random()
        if r < 0.2:
            out += ["| Item | Owner | Status |", "|---|---|---|"]
            out += [f"| {rng.choice(WORDS)} | {rng.choice(NAMES)} | {rng.choice(STATUS)} |" for _ in range(4)]
            out.append("")
        elif r < 0.35:
            out += ["```python", "def total(rows):", "    return sum(r[\"amount\"] for r in rows)", "```", ""]
        elif r < 0.6:
            out += [f"- [{'x' if rng.random() < 0.5 else ' '}] {sentence(rng)}" for _ in range(3)]
            out.append("")
        if rng.random() < 0.05:
            out += ["![[logo.png]]", ""]
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--notes", type=int, default=10000)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    rng = random.Random(args.seed)

    titles = []
    for i in range(args.notes):
        base = f"{rng.choice(WORDS).title()} {rng.choice(WORDS)} {i:05d}"
        if i % 97 == 0:
            base = f"Überblick Café {i:05d}"
        titles.append(base)

    folders = []
    for top in TOP:
        for a in range(1, 6):
            folders.append(f"{top}/{a:02d} Area {a}")
            for b in range(1, 4):
                folders.append(f"{top}/{a:02d} Area {a}/{b:02d} Topic {b}")
    for i, title in enumerate(titles):
        folder = folders[i % len(folders)]
        # Most notes are a few KB; a tail reaches 20 KB.
        size = int(min(20480, max(1024, rng.lognormvariate(8.3, 0.7))))
        tags = rng.sample(TAGS, rng.randint(1, 4))
        fm = ["---", f"title: \"{title}\"", f"type: {rng.choice(TYPES)}", f"status: {rng.choice(STATUS)}",
              f"tags: [{', '.join(tags)}]", f"owner: \"[[{rng.choice(NAMES)}]]\"",
              f"review_date: 2026-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}", "---", ""]
        text = "\n".join(fm) + note_body(rng, title, titles, size)
        path = os.path.join(args.out, folder, title + ".md")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    for top in TOP:
        assets = os.path.join(args.out, top, "_assets")
        os.makedirs(assets, exist_ok=True)
        for k in range(5):
            with open(os.path.join(assets, f"logo{k}.png" if k else "logo.png"), "wb") as f:
                f.write(PNG_1PX)


if __name__ == "__main__":
    main()
