#!/usr/bin/env python3
"""Keeps data/transl.dt complete.

  tools/transl.py missing               texts passed to Translate that have no row
  tools/transl.py add EN DE FR          appends a row, the other languages empty
  tools/transl.py add EN DE FR ES ...   appends a row with every language's cell
                                        (nothing when EN has a row already)
  tools/transl.py import CODE FILE      fills column CODE from a JSON object
                                        English text -> translation
  tools/transl.py check [--empty-ok=CODE,...] [CODE ...]
                                        empty cells, placeholders, blanks at the
                                        ends, and cells equal to English that are
                                        not listed as the same (all languages
                                        when none is named; empty cells of the
                                        --empty-ok ones pass); fails on any
  tools/transl.py empty                 the rows with an empty cell, as JSON

The file: line 0 holds N, the number of language columns; then rows of N
lines each: the English text first, then each translation (empty: none).
Row 1 holds each language's own name (the Language menu's captions), row 2
its code.
"""
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# TRANSL_TABLE names another table (the tool's own test uses one).
TABLE = os.environ.get("TRANSL_TABLE") or os.path.join(ROOT, "data", "transl.dt")
SOURCES = ["app", "update", "i18n", "engine"]
LITERAL = re.compile(r'\b(?:TranslateQ|Translate|N_)\(\s*"((?:[^"\\]|\\.)*)"\s*\)')

# The columns, in file order: code and the language's own name.
LANGUAGES = [
    ("en", "English"), ("de", "Deutsch"), ("fr", "Français"), ("es", "Español"),
    ("it", "Italiano"), ("pt", "Português"), ("nl", "Nederlands"), ("pl", "Polski"),
    ("cs", "Čeština"), ("hu", "Magyar"), ("el", "Ελληνικά"), ("tr", "Türkçe"),
    ("ar", "العربية"), ("cn", "简体中文"), ("jp", "日本語"), ("kr", "한국어"),
]

# printf and Qt placeholders; a lone "%" (as in "Used %") is text.
PLACEHOLDER = re.compile(
    r'%(?:\d+\$)?[-+ #0]*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|L|z|j|t)?[diouxXeEfgGcsp%]|%\d+')

# Texts that stay as English in every language: abbreviations, units,
# names of standards and products.
SAME_EVERYWHERE = {
    "English", "en", "CPU", "RAM", "USB", "ACPI", "HID", "ID", "SPD", "GMT", "PowerShell",
    "CompactPCI", "AdvancedTCA", "Bluetooth", " Hz", " MHz", " V", " GB", " MB", " Mbps",
    "%d MHz", "%1.3f GHz", "%d dBm", "%d Mbps", "%d x %d KB",
}

# Further texts a language writes as English does (loanwords its users keep).
SAME = {
    "de": {"Adapter", "AdvancedTCA", "Audio", "Blade", "Bus", "Caches", "Computer", "Desktop",
           "Firewall", "Format", "Handheld", "Hyperthreading", "Information", "Kernel",
           "Laptop", "Mainboard", "Name", "Notebook", "Offline", "Online", "Partition",
           "Proxy", "Revision", "Signal", "Southbridge", "Start", "Status", "Stepping",
           "System", "Temp", "Threads", "Tower", "Version", "Version:", "Website:"},
    "fr": {"Audio", " bits", "Bus", "Caches", "Description", "Documents", "Format",
           "Hyperthreading", "Interface", "Local", " min", "Mode", "Notebook", "Partition",
           "Partitions", "Port", "Port %d - %s", "Portable", "Proxy", "Section", "Signal",
           "Southbridge", "Stepping", "Temp", "Threads", "Type", "Version"},
    "es": {"Audio", " bits", "Blade", "Bus", " bytes", "Chipset", "General", "Hyperthreading",
           "Kernel", "Local", " min", "No", "Notebook", "Proxy", "Southbridge", "Stepping",
           "Tutorial"},
    "it": {"All-in-one", "Audio", "Blade", "Bus", "Chipset", "Computer", "Desktop",
           "Docking station", "Driver", "Endpoint", "File", "File system", "Firewall",
           "Hyperthreading", "Kernel", " min", "No", "Notebook", "Offline", "Online", "Proxy",
           "Server blade", "Slot ", "Southbridge", "Stepping", "Tower", "Tutorial"},
    "pt": {" bits", "Blade", " bytes", "Caches", "Chipset", "Desktop", "Driver", "Firewall",
           "Hyperthreading", "Interface", "Kernel", "Laptop", "Local", " min", "Notebook",
           "Offline", "Online", "Proxy", "Slot ", "Slots", "Southbridge", "Status", "Stepping",
           "Threads", "Tutorial"},
    "nl": {"Adapter", "All-in-one", "Audio", " bits", " bits per pixel", "Blade", "Bus",
           " bytes", "Caches", "Chipset", "Computer", "Desktop", "Firewall", "Handheld",
           "Help", "Hyperthreading", "Interface", "Kernel", "Laptop", " min", "Model",
           "Notebook", "Open", "Printer %d", "Printers", "Processor", "Product", "Proxy",
           "Southbridge", "Start", "Status", "Stepping", "Tape", "Temp", "Threads", "Tower",
           "Type", "Website:"},
    "pl": {"All-in-one", "Chipset", "Desktop", "Format", "Hyperthreading", "Laptop", " min",
           "Model", "Notebook", "Port", "Port %d - %s", "Stepping", "System", "Temp", "Tower"},
    "cs": {"All-in-one", "Blade", "Desktop", "Disk 1", "Hyperthreading", "Laptop", "Lunch box",
           " min", "Mini tower", "Model", "Notebook", "Pizza box", "Port", "Port %d - %s",
           "Proxy", "Slot ", "Stepping", "Temp", "Tower"},
    "hu": {"Adapter", "All-in-one", "Blade", "Desktop", "Hyperthreading", "Kernel", "Laptop",
           "Lunch box", "Notebook", "Port", "Proxy", "Stepping", "Temp"},
    "el": {"Blade", "Chipset", "Hyperthreading", "Notebook", "Stepping", "Sub-notebook"},
    "tr": {"Blade", "Disk 1", "Hyperthreading", "Model", "Notebook", "Stepping", "Sub-notebook"},
    "ar": {"Hyperthreading"},
}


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


def write_table(n, rows):
    with open(TABLE, "w", encoding="utf-8", newline="\n") as f:
        f.write(f"{n}\n")
        for r in rows:
            f.write("\n".join(r + [""] * (n - len(r))) + "\n")


def column_of(rows, code):
    codes = rows[1] if len(rows) > 1 else []
    for i, c in enumerate(codes):
        if c.lower() == code.lower():
            return i
    sys.exit(f"no column for language {code!r} (codes: {' '.join(codes)})")


def is_same(code, text):
    return text in SAME_EVERYWHERE or text in SAME.get(code, ())


def blanks(text):
    return len(text) - len(text.lstrip(" ")), len(text) - len(text.rstrip(" "))


def problems(rows, codes, empty_ok=()):
    """Yields (code, kind, English, cell) for every fault of the named columns;
    an empty cell of a language in empty_ok is none."""
    columns = [column_of(rows, c) for c in codes]
    seen = set()
    for r in rows[2:]:
        en = r[0]
        if en in seen:
            continue
        seen.add(en)
        for c in columns:
            code, cell = rows[1][c], r[c]
            if cell == "":
                if code not in empty_ok:
                    yield code, "empty", en, cell
                continue
            if PLACEHOLDER.findall(cell) != PLACEHOLDER.findall(en):
                yield code, "placeholders", en, cell
            if blanks(cell) != blanks(en):
                yield code, "blanks", en, cell
            if cell == en and not is_same(code, en):
                yield code, "same as English", en, cell


def cmd_add(cells):
    n, rows = read_table()
    if len(cells) not in (3, n):
        sys.exit(f"need 3 cells (en de fr) or {n} (every language), got {len(cells)}")
    if any("\n" in c or "\r" in c for c in cells):
        sys.exit("a cell cannot hold a line break")
    if any(r[0] == cells[0] for r in rows):
        return 0
    cells = cells + [""] * (n - len(cells))
    with open(TABLE, "a", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(cells) + "\n")
    return 0


def cmd_import(code, path):
    n, rows = read_table()
    c = column_of(rows, code)
    if c == 0:
        sys.exit("the English column is the key, not a translation")
    with open(path, encoding="utf-8") as f:
        given = json.load(f)
    if not isinstance(given, dict) or not all(isinstance(v, str) for v in given.values()):
        sys.exit(f"{path}: not an object of texts")
    bad = [k for k, v in given.items() if "\n" in v or "\r" in v]
    if bad:
        sys.exit(f"{path}: a translation holds a line break: {bad[0]!r}")
    have = {r[0] for r in rows[2:]}
    changed = 0
    for r in rows[2:]:
        v = given.get(r[0])
        if v and r[c] != v:
            r[c] = v
            changed += 1
    write_table(n, rows)
    unknown = sorted(k for k in given if k not in have)
    left = sum(1 for r in rows[2:] if r[c] == "")
    for k in unknown:
        print(f"not in the table (ignored): {k!r}")
    print(f"{code}: {changed} cells set, {left} still empty, {len(unknown)} unknown texts")
    return 0


def cmd_check(args):
    empty_ok = set()
    codes = []
    for a in args:
        if a.startswith("--empty-ok="):
            empty_ok.update(c for c in a.split("=", 1)[1].split(",") if c)
        else:
            codes.append(a)
    n, rows = read_table()
    faults = []
    if len(rows) < 2 or [c for c, _ in LANGUAGES][:n] != rows[1] or n != len(LANGUAGES):
        faults.append(f"codes row is {rows[1] if len(rows) > 1 else []}, not the {len(LANGUAGES)} languages")
    elif rows[0] != [name for _, name in LANGUAGES]:
        faults.append(f"names row is {rows[0]}")
    codes = codes or (rows[1][1:] if len(rows) > 1 else [])
    for f in faults:
        print(f)
    count = {}
    for code, kind, en, cell in problems(rows, codes, empty_ok):
        count[code] = count.get(code, 0) + 1
        print(f"{code}: {kind}: {en!r}" + (f" -> {cell!r}" if cell else ""))
    for code in codes:
        if count.get(code):
            print(f"{code}: {count[code]} problems", file=sys.stderr)
    return 1 if faults or count else 0


def cmd_empty():
    _, rows = read_table()
    out = [{"en": r[0], **{rows[1][c]: r[c] for c in range(1, len(r)) if r[c]}}
           for r in rows[2:] if "" in r[1:]]
    json.dump(out, sys.stdout, ensure_ascii=False, indent=1)
    print()
    return 0


def main():
    args = sys.argv[1:]
    if args[:1] == ["missing"]:
        _, rows = read_table()
        have = {r[0] for r in rows}
        missing = {k: v for k, v in keys_in_code().items() if k not in have}
        for k, v in sorted(missing.items(), key=lambda kv: kv[1]):
            print(f"{v}: {k!r}")
        return 1 if missing else 0
    if args[:1] == ["add"] and len(args) >= 2:
        return cmd_add(args[1:])
    if args[:1] == ["import"] and len(args) == 3:
        return cmd_import(args[1], args[2])
    if args[:1] == ["check"]:
        return cmd_check(args[1:])
    if args == ["empty"]:
        return cmd_empty()
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
