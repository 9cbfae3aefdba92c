#!/usr/bin/env python3
"""tools/transl.py on a table of its own: add with three and with sixteen
cells, import, and each fault check must report (and a clean table none)."""
import json
import os
import subprocess
import sys
import tempfile

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "transl.py")
sys.path.insert(0, os.path.dirname(TOOL))
import transl  # noqa: E402

CODES = [c for c, _ in transl.LANGUAGES]
N = len(CODES)
failures = []


def run(table, *args):
    env = dict(os.environ, TRANSL_TABLE=table)
    p = subprocess.run([sys.executable, TOOL, *args], env=env, capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def expect(cond, what):
    if not cond:
        failures.append(what)


def rows_of(table):
    with open(table, encoding="utf-8") as f:
        lines = f.read().splitlines()
    assert int(lines[0]) == N
    return [lines[1 + r * N: 1 + (r + 1) * N] for r in range((len(lines) - 1) // N)]


def full(en, **cells):
    return [en] + [cells.get(c, f"({c}) {en}") for c in CODES[1:]]


with tempfile.TemporaryDirectory() as d:
    table = os.path.join(d, "transl.dt")
    with open(table, "w", encoding="utf-8") as f:
        f.write(f"{N}\n")
        for r in ([name for _, name in transl.LANGUAGES], CODES, full("Refresh"), full("Cores: ", de="Kerne: ")):
            f.write("\n".join(r) + "\n")
    rc, out = run(table, "check")
    expect(rc == 0 and out == "", f"a clean table: {rc} {out!r}")

    # Three cells leave the rest empty; sixteen fill every column; a text
    # with a row already is left alone.
    expect(run(table, "add", "Ready", "Bereit", "Prêt")[0] == 0, "add with three cells")
    expect(run(table, "add", *full("%d MHz"))[0] == 0, "add with sixteen cells")
    expect(run(table, "add", "Ready", "x", "y")[0] == 0, "add of a text with a row")
    expect(run(table, "add", "A", "B")[0] != 0, "add with two cells must fail")
    rows = rows_of(table)
    expect(rows[4] == ["Ready", "Bereit", "Prêt"] + [""] * (N - 3), f"three cells: {rows[4]}")
    expect(rows[5] == full("%d MHz") and len(rows) == 6, "sixteen cells, one row each")
    rc, out = run(table, "check")
    expect(rc == 1 and out.count("empty: 'Ready'") == N - 3, f"empty cells: {out}")
    rc, out = run(table, "check", "--empty-ok=" + ",".join(CODES[3:]))
    expect(rc == 0, f"empty cells of the --empty-ok languages pass: {out}")

    # An import fills its column and names texts the table lacks.
    source = os.path.join(d, "es.json")
    with open(source, "w", encoding="utf-8") as f:
        json.dump({"Ready": "Listo", "Unknown text": "Texto"}, f)
    rc, out = run(table, "import", "es", source)
    expect(rc == 0 and "'Unknown text'" in out, f"import: {out}")
    expect(rows_of(table)[4][CODES.index("es")] == "Listo", "import fills the column")

    # Each fault, one per language column.
    faults = {
        "it": ("%d MHz", "%s MHz", "placeholders"),        # kind
        "pt": ("%d MHz", "MHz", "placeholders"),           # number
        "nl": ("Cores: ", "Kernen:", "blanks"),            # trailing blank lost
        "pl": ("Cores: ", " Rdzenie: ", "blanks"),         # leading blank added
        "cs": ("Refresh", "Refresh", "same as English"),   # not on the lists
    }
    rows = rows_of(table)
    for code, (en, cell, _) in faults.items():
        next(r for r in rows if r[0] == en)[CODES.index(code)] = cell
    for r in rows[2:]:
        for c in range(3, N):
            r[c] = r[c] or f"({CODES[c]}) {r[0]}"
    with open(table, "w", encoding="utf-8") as f:
        f.write(f"{N}\n")
        for r in rows:
            f.write("\n".join(r) + "\n")
    rc, out = run(table, "check")
    expect(rc == 1, "faults fail the check")
    for code, (en, cell, kind) in faults.items():
        expect(f"{code}: {kind}: {en!r}" in out, f"{code} {kind} not reported: {out}")
    expect(out.count(": placeholders: ") + out.count(": blanks: ") + out.count(": same as English: ") == 5,
           f"only the faults made: {out}")
    # "CPU" is the same everywhere, by the list.
    expect(transl.is_same("kr", "CPU") and not transl.is_same("kr", "Refresh"), "the same-as-English lists")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
