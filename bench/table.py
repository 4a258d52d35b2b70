#!/usr/bin/env python3
"""The one table of the benchmarks. Each driver makes rows with row(): a
figure of one program, the same figure of a baseline measured in the same
run, and the target; with --rows FILE it writes them as JSON, with notes
for below the table. bench/run.sh hands the files to this script in order,
and it prints one Markdown table:

    python3 bench/table.py ROWS.json...

A figure that could not be measured (strace missing, say) has the value None
and says why in its note; its row stays in the table."""

import argparse
import json
import os
import statistics
import sys


def row(program, figure, value, unit, target, baseline=None, baseline_of="", how="",
        digits=1, note=""):
    """A row. target is (comparison, limit) with the comparison "<" or "<=",
    or a text where the figure has no limit; value and baseline are numbers
    in `unit`, or None; digits is the number of decimals shown."""
    if isinstance(target, tuple):
        target = list(target)  # as it comes back from JSON
    return {"program": program, "figure": figure, "value": value, "unit": unit,
            "target": target, "baseline": baseline, "baseline_of": baseline_of, "how": how,
            "digits": digits, "note": note}


def write_rows(rows, notes, path):
    """Writes rows, and notes to print below the table, to path for this
    script (nothing without a path)."""
    if path:
        with open(path, "w") as out:
            json.dump({"rows": rows, "notes": notes}, out)


def median(values):
    return statistics.median(list(values))


def run_driver(doc, program, repeat, measure):
    """The command line of a driver: [PROGRAM] [--repeat N] [--rows FILE].
    measure(program, repeat) gives the rows and a list of notes; they are
    printed as a table and written to FILE."""
    parser = argparse.ArgumentParser(description=doc,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program", nargs="?", default=program)
    parser.add_argument("--repeat", type=int, default=repeat,
                        help="runs of each (default %(default)s); the median counts")
    parser.add_argument("--rows", help="write the rows to this file for table.py")
    args = parser.parse_args()
    if not os.access(args.program, os.X_OK):
        sys.exit("no program at %s: build it first (scripts/build)" % args.program)
    rows, notes = measure(os.path.abspath(args.program), args.repeat)
    print(markdown(rows, notes))
    write_rows(rows, notes, args.rows)


def amount(value, unit, digits):
    if value is None:
        return "not measured"
    return ("%.*f %s" % (digits, value, unit)).rstrip()


def verdict(r):
    """"yes", "NO", or "" where there is nothing to compare."""
    target, value = r["target"], r["value"]
    if value is None or not isinstance(target, list):
        return ""
    comparison, limit = target
    met = value < limit if comparison == "<" else value <= limit
    return "yes" if met else "NO"


def target_text(r):
    target = r["target"]
    if not isinstance(target, list):
        return target or ""
    comparison, limit = target
    return "%s %s %s" % ("<" if comparison == "<" else "≤", "%g" % limit, r["unit"])


def cells(r):
    baseline = amount(r["baseline"], r["unit"], r["digits"]) if r["baseline_of"] else ""
    how = "; ".join(part for part in (r["how"], r["note"]) if part)
    return [r["program"], r["figure"], amount(r["value"], r["unit"], r["digits"]),
            target_text(r), verdict(r), baseline, r["baseline_of"], how]


HEADINGS = ["program", "figure", "measured", "target", "met", "baseline", "baseline is", "how"]
RIGHT = {2, 5}  # the amounts


def markdown(rows, notes=()):
    """The rows as one Markdown table, columns padded so it reads as text,
    and the notes below it."""
    table = [HEADINGS] + [cells(r) for r in rows]
    widths = [max(len(line[i]) for line in table) for i in range(len(HEADINGS))]

    def line(values):
        padded = [v.rjust(w) if i in RIGHT else v.ljust(w)
                  for i, (v, w) in enumerate(zip(values, widths))]
        return "| " + " | ".join(padded) + " |"

    rule = ["-" * (w - 1) + ":" if i in RIGHT else "-" * w for i, w in enumerate(widths)]
    lines = [line(table[0]), line(rule)] + [line(values) for values in table[1:]]
    return "\n".join(lines + ([""] + list(notes) if notes else []))


def main():
    rows, notes = [], []
    for path in sys.argv[1:]:
        with open(path) as f:
            part = json.load(f)
        rows += part["rows"]
        notes += part["notes"]
    print(markdown(rows, notes))


if __name__ == "__main__":
    main()
