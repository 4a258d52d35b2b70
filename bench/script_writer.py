#!/usr/bin/env python3
"""The baseline of laskuri's script run: the references of the bases FIRST
to LAST, each ended by CR LF, written the way a plain Python program writes
them: the 7-3-1 digit of each base, one write() of the file object a line
through Python's default buffering, to FILE or the standard output.

    python3 bench/script_writer.py FIRST LAST [FILE]"""

import sys

from reference_rule import check_digit


def main():
    first, last = int(sys.argv[1]), int(sys.argv[2])
    out = open(sys.argv[3], "w", newline="") if len(sys.argv) > 3 else sys.stdout
    for base in range(first, last + 1):
        out.write(check_digit(str(base)) + "\r\n")
    out.close()


if __name__ == "__main__":
    main()
