#!/usr/bin/env python3
"""laskuri's script run (--run FIRST LAST, and --rf) to a file and to a pipe,
beside `seq` of the same count and a plain Python writer of the same lines
(bench/script_writer.py). Each is started through build/child_usage (its own
peak memory, not the driver's) and timed from its start to its end; the
driver checks the bytes: the size of the whole run and its last line, every
byte read from the pipe. Peak memory is taken at 10^5 and at 10^7
references, to show that it does not grow with the run. Prints the rows of
the table; --rows FILE writes them."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from reference_rule import check_digit
from table import median, row, run_driver

COUNT = 10 ** 7
SMALL = 10 ** 5
PYTHON_COUNT = 10 ** 6  # the Python writer takes about a second a million
HERE = os.path.dirname(os.path.abspath(__file__))
WRITER = os.path.join(HERE, "script_writer.py")
MB = 1024


def run_size(count):
    """Bytes of the run of the bases 1..count: digits, check digit, CR LF."""
    size, digits, start = 0, 1, 1
    while start <= count:
        end = min(count, start * 10 - 1)
        size += (end - start + 1) * (digits + 3)
        start, digits = start * 10, digits + 1
    return size


def timed(argv, directory, to_pipe):
    """One run: (seconds, max RSS in KB, the bytes' size, the last line)."""
    report = os.path.join(directory, ".usage")
    command = [CHILD_USAGE, report] + argv
    start = time.monotonic()
    if to_pipe:
        p = subprocess.Popen(command, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        size, tail = 0, b""
        while True:
            chunk = p.stdout.read(1 << 20)
            if not chunk:
                break
            size += len(chunk)
            tail = (tail + chunk)[-32:]
        status = p.wait()
    else:
        status = subprocess.run(command, stdin=subprocess.DEVNULL).returncode
        path = os.path.join(directory, "out")
        size = os.path.getsize(path)
        with open(path, "rb") as f:
            f.seek(max(0, size - 32))
            tail = f.read()
        os.remove(path)
    seconds = time.monotonic() - start
    if status != 0:
        raise RuntimeError("%s ended with status %d" % (argv[0], status))
    with open(report) as f:
        end = [line.split() for line in f if line.startswith("end ")][0]
    return seconds, int(end[2]), size, tail.replace(b"\r\n", b"\n").split(b"\n")[-2]


def measure(program, repeat):
    directory = tempfile.mkdtemp(prefix="laskuri-script-bench-")
    out = os.path.join(directory, "out")
    last = check_digit(str(COUNT)).encode()
    size = run_size(COUNT)
    runs = {
        ("laskuri", "file"): ([program, "--run", "1", str(COUNT), "--output", out], False),
        ("laskuri", "pipe"): ([program, "--run", "1", str(COUNT)], True),
        ("rf", "file"): ([program, "--run", "1", str(COUNT), "--rf", "--output", out], False),
        ("seq", "file"): (["sh", "-c", 'exec seq 1 "$0" >"$1"', str(COUNT), out], False),
        ("seq", "pipe"): (["seq", "1", str(COUNT)], True),
        ("python", "file"): ([sys.executable, WRITER, "1", str(PYTHON_COUNT), out], False),
        ("laskuri small", "file"): ([program, "--run", "1", str(SMALL), "--output", out], False),
    }
    try:
        results = {key: [] for key in runs}
        for _ in range(repeat):  # taking turns, so that a burst of load spreads over all
            for key, (argv, to_pipe) in runs.items():
                results[key].append(timed(argv, directory, to_pipe))
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    for key in (("laskuri", "file"), ("laskuri", "pipe")):
        for _, _, got_size, got_last in results[key]:
            if (got_size, got_last) != (size, last):
                raise RuntimeError("%s %s: %d bytes ending %r, not %d ending %r"
                                   % (key + (got_size, got_last, size, last)))

    def seconds(key):
        return median(s for s, _, _, _ in results[key])

    def rate(key, count=COUNT):
        return count / seconds(key) / 1e6

    def rss(key):
        return median(kb for _, kb, _, _ in results[key]) / MB

    rows = []
    for where in ("file", "pipe"):
        mine, theirs = seconds(("laskuri", where)), seconds(("seq", where))
        rows.append(row("laskuri", "--run of 10^7 to a %s: start to end" % where, mine, "s",
                        ("<", round(2 * theirs, 3)), theirs, "`seq 1 10000000` to a %s" % where,
                        "median of %d; %.0f M refs/s, seq %.0f M lines/s; target 2 x seq"
                        % (repeat, rate(("laskuri", where)), rate(("seq", where))), digits=3))
    rows.append(row("laskuri", "--run to a file: references a second", rate(("laskuri", "file")),
                    "M/s", "", rate(("python", "file"), PYTHON_COUNT),
                    "Python writing the same lines (bench/script_writer.py, 10^6 of them)",
                    "median of %d" % repeat))
    rows.append(row("laskuri", "--run --rf of 10^7 to a file: start to end", seconds(("rf", "file")), "s",
                    "", seconds(("seq", "file")), "`seq 1 10000000` to a file",
                    "median of %d; %.0f M refs/s; each line 4 bytes longer" % (repeat, rate(("rf", "file"))),
                    digits=3))
    rows.append(row("laskuri", "--run of 10^7: peak memory (max RSS)", rss(("laskuri", "file")), "MB",
                    ("<", 8), rss(("laskuri small", "file")), "laskuri's own --run of 10^5",
                    "median of %d; seq of 10^7 %.1f MB" % (repeat, rss(("seq", "file")))))
    return rows, []


# Beside the program: scripts/build puts both into build/.
CHILD_USAGE = os.path.abspath(os.path.join(HERE, "..", "build", "child_usage"))

if __name__ == "__main__":
    run_driver(__doc__, "build/laskuri", 5, measure)
