#!/usr/bin/env python3
"""The reference number rule as one would write it plainly in Python, timed
over the same runs as bench/generation_bench: for each of 32000 references
the 7-3-1 check digit, then the successor of the base text. Prints
nanoseconds per reference (the median of --repeat runs), and with --json
FILE writes them as {"run name": ns, ...}.

Plain means: int() or float() of the base text, the weighted sum over its
digits, and the successor as the value plus one, written with seven
significant digits as the number text writes these values (whole numbers
step exactly, as laskuri steps them). It knows nothing of the lenient
conversion's blanks, exponents or &H, nor of bases longer than 33
characters: the runs need none of them."""

import argparse
import json
import statistics
import time

RUN = 32000
WEIGHTS = (7, 3, 1)  # from the last character to the left
# Each run's first base and the last reference that laskuri writes for it.
RUNS = {
    "whole": ("1000", "329998"),
    "whole_19_digits": ("1234567890123456789", "12345678901234887888"),
    "fraction": ("0.5", "31999.54"),
}


def check_digit(base):
    """The base followed by its 7-3-1 check digit; a point weighs 0."""
    total = 0
    for i, c in enumerate(reversed(base)):
        if c.isdigit():
            total += int(c) * WEIGHTS[i % 3]
    return base + str(-total % 10)


def successor(base):
    """The next base text: a whole number plus one, or a fraction plus one
    with seven significant digits ("1.5", "31999.5")."""
    if "." in base:
        return "%.7g" % (float(base) + 1)
    return str(int(base) + 1)


def run(first):
    """One run of 32000 references; the last one."""
    base = first
    for _ in range(RUN):
        reference = check_digit(base)
        base = successor(base)
    return reference


def timings(repeat):
    """{run name: nanoseconds per reference, the median of `repeat` runs};
    each run is checked against its last reference first. The runs of the
    cases take turns, so that a burst of load spreads over all of them."""
    seconds = {}
    for name, (first, last) in RUNS.items():
        if run(first) != last:
            raise SystemExit("%s: the run does not end in %s" % (name, last))
    for _ in range(repeat):
        for name, (first, _) in RUNS.items():
            start = time.perf_counter()
            run(first)
            seconds.setdefault(name, []).append(time.perf_counter() - start)
    return {name: statistics.median(s) / RUN * 1e9 for name, s in seconds.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--json", help="write the figures to this file")
    parser.add_argument("--repeat", type=int, default=5, help="runs per case; the median counts")
    args = parser.parse_args()
    figures = timings(args.repeat)
    for name, ns in figures.items():
        print("python %-18s %8.0f ns per reference" % (name, ns))
    if args.json:
        with open(args.json, "w") as out:
            json.dump(figures, out)


if __name__ == "__main__":
    main()
