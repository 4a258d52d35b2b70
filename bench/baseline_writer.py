#!/usr/bin/env python3
"""The baseline of the file run: the 32000 lines of laskuri's file run
(references of the bases 1 to 32000, each ended by CR LF) written the way a
plain Python program writes them. It makes the lines first, asks for Enter,
then writes them one write() of the file object a line, through Python's
default buffering, and ends.

    python3 bench/baseline_writer.py FILE"""

import sys

from reference_rule import check_digit

COUNT = 32000


def main():
    lines = [check_digit(str(base)) + "\r\n" for base in range(1, COUNT + 1)]
    input("Paina Enter ")
    with open(sys.argv[1], "w", newline="") as out:
        for line in lines:
            out.write(line)


if __name__ == "__main__":
    main()
