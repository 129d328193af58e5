#!/usr/bin/env python3
"""Reads the program's CSV export with Python's csv module, an independent
reader, and compares it field for field with what the fixture wrote.

    check_csv_export.py EXPORT.csv EXPECTED.tsv [VERDICTS.tsv [BOARD]]

EXPECTED holds the fixture's well-formed applications, a line each: caller,
kind, telnet, folder, file and the eleven answers, apart by tabs. VERDICTS
holds the verdicts that stand, a line each: folder, file, state, note,
reviewer and when; every other application is new. BOARD is every
record's board (by default "inbox", the fixture's folder). Each value is compared
as a spreadsheet must get it: one that begins with =, +, -, @, a tab or a
CR has a single quote in front. Prints "ok", or every difference; the exit
status is 0 only for "ok".
"""
import csv
import sys

GENERAL = ["Handle", "Full Real Name", "Birthdate (xx/xx/xx)", "Sex (M/F)",
           "Voice Phone Number", "City, State", "Processor Type / Speed",
           "Modem Type / Speed"]
HEADER = (["caller", "kind", "saved", "state", "note"] + GENERAL +
          ["Specific 1", "Specific 2", "Other Affiliations", "unreadable",
           "telnet", "folder", "file", "reviewer", "reviewed", "board"])
COLUMN = {name: i for i, name in enumerate(HEADER)}
ANSWERS = HEADER[5:16]


def inert(value):
    """A value as a CSV for spreadsheets must hold it."""
    return "'" + value if value[:1] in ("=", "+", "-", "@", "\t", "\r") else value


def main():
    export, expected = sys.argv[1], sys.argv[2]
    verdicts = {}
    board = sys.argv[4] if len(sys.argv) > 4 else "inbox"
    if len(sys.argv) > 3:
        with open(sys.argv[3], encoding="utf-8") as f:
            for line in f:
                if line.strip():
                    folder, file, *rest = line.rstrip("\n").split("\t")
                    verdicts[(folder, file)] = rest
    problems = []
    with open(export, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    if rows[0] != HEADER:
        problems.append("header: %r" % rows[0])
    records = rows[1:]
    with open(expected, encoding="utf-8") as f:
        wanted = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    for i, want in enumerate(wanted):
        if i >= len(records):
            problems.append("record %d missing" % (i + 1))
            continue
        got = records[i]
        if len(got) != len(HEADER):
            problems.append("record %d has %d fields" % (i + 1, len(got)))
            continue
        caller, kind, telnet, folder, file = want[:5]
        state, note, reviewer, when = verdicts.get((folder, file), ["new", "", "", ""])
        fields = dict(zip(["caller", "kind", "telnet", "folder", "file"] + ANSWERS,
                          want))
        fields.update(state=state, note=note, reviewer=reviewer, reviewed=when,
                      unreadable="", board=board)
        for name, value in fields.items():
            if got[COLUMN[name]] != inert(value):
                problems.append("record %d, %s: %r, not %r" %
                                (i + 1, name, got[COLUMN[name]], inert(value)))
    for i, got in enumerate(records[len(wanted):], len(wanted) + 1):
        if got[COLUMN["unreadable"]] == "" or got[COLUMN["state"]] != "unreadable":
            problems.append("record %d should be unreadable" % i)
    print("ok" if not problems else "\n".join(problems))
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
