#!/usr/bin/env python3
"""A 32000-reference file run of laskuri in a pseudo-terminal of 80 x 25,
next to bench/baseline_writer.py writing the same lines in the same kind of
pseudo-terminal. laskuri is answered 1, Enter, 32000, Enter, t, refs.txt,
Enter, k; the baseline gets nothing before its Enter. Each is timed from the
confirming Enter to its end, and the driver checks that REFS.TXT holds the
whole run. Both report their peak memory (max RSS). One more run of each
under strace (where it is installed) counts the write() calls that reach
the file. Prints the rows of the table; --rows FILE writes them."""

import os
import shutil
import sys
import tempfile

import write_count
from pty_session import answered_run
from reference_rule import check_digit
from table import median, row, run_driver

ANSWERS = [b"1", b"\r", b"32000", b"\r", b"t", b"refs.txt", b"\r", b"k"]
FILE = "REFS.TXT"
COUNT = 32000
BASELINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "baseline_writer.py")
KB = 1024


def expected_size():
    return sum(len(check_digit(str(base))) + 2 for base in range(1, COUNT + 1))


def checked_run(argv, answers, directory):
    """One run in `directory`: seconds from the confirming Enter to the end,
    and the usage; the file is checked, then removed."""
    session, _, seconds = answered_run(argv, answers, cwd=directory)
    path = os.path.join(directory, FILE)
    size = os.path.getsize(path) if os.path.exists(path) else -1
    if size != expected_size():
        raise RuntimeError("%s holds %d bytes, not the %d of the whole run" % (FILE, size, expected_size()))
    with open(path, "rb") as f:
        f.seek(-9, os.SEEK_END)
        if not f.read().endswith(check_digit(str(COUNT)).encode() + b"\r\n"):
            raise RuntimeError("the file does not end with the last reference")
    os.remove(path)
    if session.usage["status"] != 0:
        raise RuntimeError("%s ended with status %d" % (argv[0], session.usage["status"]))
    return seconds, session.usage


def counted_writes(argv, answers, directory):
    """The write() calls to the file in a run under strace, and their bytes."""
    log = os.path.join(directory, ".strace")
    path = os.path.join(directory, FILE)
    # The run checks the file and removes it; the log keeps its name.
    checked_run(write_count.traced(argv, log), answers, directory)
    return write_count.writes_to(log, path)


def measure(program, repeat):
    runs = {"laskuri": ([program], ANSWERS), "baseline": ([sys.executable, BASELINE, FILE], [])}
    directory = tempfile.mkdtemp(prefix="laskuri-file-bench-")
    try:
        timed = {name: [checked_run(argv, answers, directory) for _ in range(repeat)]
                 for name, (argv, answers) in runs.items()}
        writes = {name: counted_writes(argv, answers, directory) if write_count.available() else None
                  for name, (argv, answers) in runs.items()}
    finally:
        shutil.rmtree(directory, ignore_errors=True)

    def seconds(name):
        return sorted(s for s, _ in timed[name])

    def max_rss(name):
        return median(usage["max_rss_kb"] for _, usage in timed[name]) / KB

    laskuri = seconds("laskuri")
    baseline = "Python writing the same lines (bench/baseline_writer.py)"
    if writes["laskuri"]:
        calls = "%d write() calls carried %d bytes" % writes["laskuri"]
    else:
        calls = "strace is not installed (scripts/setup installs it)"
    return [
        row("laskuri", "file run of 32000: confirming Enter to end", median(laskuri) * 1e3, "ms",
            ("<", 10), median(seconds("baseline")) * 1e3, baseline,
            "median of %d (%.1f to %.1f)" % (repeat, laskuri[0] * 1e3, laskuri[-1] * 1e3)),
        row("laskuri", "file run of 32000: write() calls to the file",
            writes["laskuri"] and writes["laskuri"][0], "", ("<=", 10),
            writes["baseline"] and writes["baseline"][0], baseline, "one run under strace -f",
            digits=0, note=calls),
        row("laskuri", "file run of 32000: peak memory (max RSS)", max_rss("laskuri"), "MB",
            ("<", 8), max_rss("baseline"), baseline, "median of %d" % repeat),
    ], []


if __name__ == "__main__":
    run_driver(__doc__, "build/laskuri", 11, measure)
