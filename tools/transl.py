#!/usr/bin/env python3
"""Keeps data/transl.dt complete.

  tools/transl.py missing            texts passed to Translate that have no row
  tools/transl.py add EN DE FR       appends a row (nothing when EN has one already)

The file: line 0 holds N, the number of language columns; then rows of N
lines each: the English text first, then each translation (empty: none).
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "data", "transl.dt")
SOURCES = ["app", "update", "i18n", "engine"]
LITERAL = re.compile(r'\b(?:TranslateQ|Translate|N_)\(\s*"((?:[^"\\]|\\.)*)"\s*\)')


def unescape(s):
    return bytes(s, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")


def keys_in_code():
    found = {}
    for top in SOURCES:
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    for m in LITERAL.finditer(f.read()):
                        found.setdefault(unescape(m.group(1)), os.path.relpath(path, ROOT))
    return found


def read_table():
    with open(TABLE, encoding="utf-8-sig") as f:
        lines = f.read().splitlines()
    n = int(lines[0])
    rows = [lines[1 + r * n: 1 + (r + 1) * n] for r in range((len(lines) - 1) // n)]
    return n, rows


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "missing":
        _, rows = read_table()
        have = {r[0] for r in rows}
        missing = {k: v for k, v in keys_in_code().items() if k not in have}
        for k, v in sorted(missing.items(), key=lambda kv: kv[1]):
            print(f"{v}: {k!r}")
        return 1 if missing else 0
    if len(sys.argv) >= 3 and sys.argv[1] == "add":
        n, rows = read_table()
        cells = sys.argv[2:]
        if len(cells) != n:
            sys.exit(f"need {n} cells, got {len(cells)}")
        if any("\n" in c or "\r" in c for c in cells):
            sys.exit("a cell cannot hold a line break")
        if any(r[0] == cells[0] for r in rows):
            return 0
        with open(TABLE, "a", encoding="utf-8") as f:
            f.write("\n".join(cells) + "\n")
        return 0
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
