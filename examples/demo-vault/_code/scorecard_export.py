"""Export the Weekly Scorecard tables to CSV for the board pack.

Usage: python3 _code/scorecard_export.py "10 Strategy/Weekly Scorecard.md" > scorecard.csv
"""
import csv
import re
import sys


def rows(path):
    section = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            heading = re.match(r"^#{2,}\s+(.*)$", line)
            if heading:
                name = heading.group(1).replace("**", "").strip()
                section = name if "track" in name.lower() else None
                continue
            if section and line.startswith("|"):
                cells = [c.strip() for c in line.split("|")[1:-1]]
                if cells and cells[0].isdigit():
                    yield [section] + [c.replace("**", "") for c in cells]


if __name__ == "__main__":
    writer = csv.writer(sys.stdout)
    writer.writerow(["section", "n", "measurable", "owner", "target", "w47", "w48", "w49", "w50"])
    for row in rows(sys.argv[1]):
        writer.writerow(row)
