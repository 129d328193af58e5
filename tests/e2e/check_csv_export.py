#!/usr/bin/env python3
"""Reads the program's CSV export with Python's csv module, an independent
reader, and compares it field for field with what the fixture wrote.

    check_csv_export.py EXPORT.csv EXPECTED.tsv

EXPECTED holds the fixture's well-formed applications, a line each: caller,
kind and the eleven answers, apart by tabs. Prints "ok", or every
difference; the exit status is 0 only for "ok".
"""
import csv
import sys

GENERAL = ["Handle", "Full Real Name", "Birthdate (xx/xx/xx)", "Sex (M/F)",
           "Voice Phone Number", "City, State", "Processor Type / Speed",
           "Modem Type / Speed"]
HEADER = (["caller", "kind", "saved", "state", "note"] + GENERAL +
          ["Specific 1", "Specific 2", "Other Affiliations", "unreadable",
           "telnet"])


def main():
    export, expected = sys.argv[1], sys.argv[2]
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
        fields = [got[0], got[1]] + got[5:16]
        for name, g, w in zip(["caller", "kind"] + HEADER[5:16], fields, want):
            if g != w:
                problems.append("record %d, %s: %r, not %r" % (i + 1, name, g, w))
        if got[16] != "":
            problems.append("record %d is unreadable: %s" % (i + 1, got[16]))
    for i, got in enumerate(records[len(wanted):], len(wanted) + 1):
        if got[16] == "":
            problems.append("record %d should be unreadable" % i)
    print("ok" if not problems else "\n".join(problems))
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
