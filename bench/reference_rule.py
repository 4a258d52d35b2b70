#!/usr/bin/env python3
"""The reference number rule of laskuri in plain Python, timed over the same
runs as bench/generation_bench: for each of 32000 references the check digit,
then the successor of the base text. Prints nanoseconds per reference, and
with --json FILE writes them as {"run name": ns, ...}."""

import argparse
import json
import math
import struct
import time

RUN = 32000
WEIGHTS = "137" * 11
RUNS = {"whole": "1000", "whole_19_digits": "1234567890123456789", "fraction": "0.5"}


def check_digit(base):
    """The base followed by its 7-3-1 check digit."""
    n = len(base)
    weights = WEIGHTS[-n:] if 0 < n <= 33 else (WEIGHTS if n > 33 else "")
    total = 0
    for i, c in enumerate(base[:33]):
        if "0" <= c <= "9":
            total += int(c) * int(weights[i])
    return base + str((10 - total % 10) % 10)


def read_whole(text):
    """The whole number a text holds in decimal digits alone, or None."""
    i, n = 0, len(text)
    while i < n and text[i] in " \t\n":
        i += 1
    sign = 1
    if i < n and text[i] in "+-":
        sign = -1 if text[i] == "-" else 1
        i += 1
    digits = ""
    while i < n:
        c = text[i]
        if "0" <= c <= "9":
            digits += c
        elif c in ".EeDd&":
            return None
        elif c not in " \t\n\r":
            break
        i += 1
    return sign * int(digits) if digits else None


def lenient(text):
    """The lenient conversion for decimal texts (no &H / &O)."""
    i, n = 0, len(text)
    while i < n and text[i] in " \t\n":
        i += 1
    number = ""
    if i < n and text[i] in "+-":
        number += text[i]
        i += 1
    seen_point = seen_digit = False
    while i < n:
        c = text[i]
        if "0" <= c <= "9":
            number += c
            seen_digit = True
        elif c == "." and not seen_point:
            number += c
            seen_point = True
        elif c not in " \t\n\r":
            break
        i += 1
    if not seen_digit:
        return 0.0
    if i < n and text[i] in "EeDd":
        i += 1
        exponent = ""
        while i < n and text[i] in " \t\n\r+-0123456789":
            if text[i] not in " \t\n\r":
                exponent += text[i]
            i += 1
        if exponent.lstrip("+-"):
            number += "e" + exponent
    return float(number)


def to_single(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def number_text(value):
    """Sign position, then seven significant digits, plain or exponent form."""
    if value == 0:
        return " 0"
    sign = "-" if value < 0 else " "
    mantissa, exponent = ("%.6e" % abs(value)).split("e")
    digits = mantissa.replace(".", "").rstrip("0")
    e = int(exponent)
    point = e + 1
    if abs(point - len(digits)) <= 7 and point <= 7:
        if point >= len(digits):
            return sign + digits + "0" * (point - len(digits))
        if point > 0:
            return sign + digits[:point] + "." + digits[point:]
        return sign + "." + "0" * -point + digits
    rest = "." + digits[1:] if len(digits) > 1 else ""
    return "%s%s%sE%s%02d" % (sign, digits[0], rest, "-" if e < 0 else "+", abs(e))


def successor(base):
    """The next base text: exact decimal steps for whole numbers, else the
    value plus one rounded to single precision as its number text."""
    whole = read_whole(base)
    if whole is not None:
        return str(whole + 1)
    value = to_single(lenient(base) + 1.0)
    if math.isinf(value):
        raise OverflowError(base)
    return number_text(value).lstrip(" ")


def run(first):
    base = first
    for _ in range(RUN):
        check_digit(base)
        base = successor(base)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--json", help="write the figures to this file")
    parser.add_argument("--repeat", type=int, default=5, help="runs per case; the best counts")
    args = parser.parse_args()
    figures = {}
    for name, first in RUNS.items():
        best = math.inf
        for _ in range(args.repeat):
            start = time.perf_counter()
            run(first)
            best = min(best, time.perf_counter() - start)
        figures[name] = best / RUN * 1e9
        print("python %-18s %8.0f ns per reference" % (name, figures[name]))
    if args.json:
        with open(args.json, "w") as out:
            json.dump(figures, out)


if __name__ == "__main__":
    main()
