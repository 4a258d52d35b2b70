#!/usr/bin/env python3
"""A 32000-reference screen run of laskuri in a pseudo-terminal of 80 x 25,
next to `seq 32000` printed to the same kind of pseudo-terminal. Answers the
prompts (1, Enter, 32000, Enter, r, k), then times the run from the
confirming Enter to the program's end and counts the bytes the terminal
receives; checks that the last reference is on the final screen. seq is
timed from its exec to its end. Both report their peak memory (max RSS).
Each screen run takes turns with a file run of the same range
(bench/file_run.py), timed the same way: the screen costs the screen model
and the frames on top of what the run costs anyway, and the worst of the
pairs' ratios counts. Prints the rows of the table; --rows FILE writes
them."""

import shutil
import tempfile

import file_run

from pty_session import Session, answered_run
from reference_rule import check_digit
from table import median, row, run_driver

ANSWERS = [b"1", b"\r", b"32000", b"\r", b"r", b"k"]
COUNT = 32000
KB = 1024


def laskuri_run(program):
    session, before, seconds = answered_run([program], ANSWERS)
    # The exit screen shows the last references: the run went to its end.
    last = check_digit(str(COUNT)).encode()
    if b" " * 19 + last not in session.transcript[before:]:
        raise RuntimeError("the last reference %s is not on the screen" % last.decode())
    if session.usage["status"] != 0:
        raise RuntimeError("laskuri ended with status %d" % session.usage["status"])
    return {"total_bytes": session.received, "run_bytes": session.received - before,
            "seconds": seconds, "max_rss_kb": session.usage["max_rss_kb"]}


def seq_run(count=COUNT):
    """`seq count` in the same kind of pseudo-terminal, timed from its exec."""
    with Session(["seq", str(count)]) as session:
        start = session.exec_at()
        session.finish()
        return {"total_bytes": session.received, "seconds": session.ended_at - start,
                "max_rss_kb": session.usage["max_rss_kb"]}


def measure(program, repeat):
    # A screen run and a file run take turns, so a burst of load falls on both.
    laskuri, files = [], []
    directory = tempfile.mkdtemp(prefix="laskuri-screen-bench-")
    try:
        for _ in range(repeat):
            laskuri.append(laskuri_run(program))
            files.append(file_run.checked_run([program], file_run.ANSWERS, directory)[0])
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    seq = [seq_run() for _ in range(repeat)]

    def of(runs, key):
        return median(r[key] for r in runs)

    how = "median of %d" % repeat
    baseline = "`seq %d` in the same pty" % COUNT
    screen = sorted(r["seconds"] * 1e3 for r in laskuri)
    file_ms = sorted(s * 1e3 for s in files)
    ratios = sorted(r["seconds"] / s for r, s in zip(laskuri, files))
    return [
        row("laskuri", "screen run of 32000: confirming Enter to end", of(laskuri, "seconds"), "s",
            ("<", 0.5), of(seq, "seconds"), baseline + ", exec to end", how, digits=3),
        row("laskuri", "screen run of 32000 against the file run of the same range, taking turns",
            ratios[-1], "x", ("<=", 1.5), 1.0, "the file run (bench/file_run.py), Enter to end",
            "the worst of %d pairs; of each pair min / median / max %.2f / %.2f / %.2f; "
            "screen %.2f / %.2f / %.2f ms, file %.2f / %.2f / %.2f ms"
            % (repeat, ratios[0], median(ratios), ratios[-1], screen[0], median(screen), screen[-1],
               file_ms[0], median(file_ms), file_ms[-1]), digits=2),
        row("laskuri", "screen run of 32000: bytes to the terminal", of(laskuri, "run_bytes") / KB,
            "KB", ("<", 256), of(seq, "total_bytes") / KB, baseline,
            "%d bytes during the run, %d in the whole session"
            % (of(laskuri, "run_bytes"), of(laskuri, "total_bytes"))),
        row("laskuri", "screen run of 32000: peak memory (max RSS)",
            of(laskuri, "max_rss_kb") / KB, "MB", ("<", 8), of(seq, "max_rss_kb") / KB, baseline,
            how),
    ], []


if __name__ == "__main__":
    run_driver(__doc__, "build/laskuri", 5, measure)
