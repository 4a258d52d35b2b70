#!/usr/bin/env python3
"""kirjuri's printer path alone: 10000 forms of form type 1 (72 lines, the
reference on line 30 behind 40 blanks, 191 bytes each) through the form page
output, the printer channel and the file sink (build/printer_bench, started
in a pseudo-terminal of 80 x 25 like the programs), next to cat and
`dd bs=191 conv=fsync` copying the same bytes to a file in the same run, dd
with one write() a form and an fsync at the end as the file sink does. The
driver checks every byte of the paper and counts the write() calls that
reach it under strace. Prints the rows of the table; --rows FILE writes
them. bench/print_run.py sets the same printer path beside kirjuri's
continuous run."""

import json
import os
import resource
import shutil
import subprocess
import tempfile

import write_count
from pty_session import Session
from table import median, row, run_driver

FORMS = 10000
LINE, COLUMN, PAGE = 30, 40, 72


def form(reference):
    """One form's bytes: the reference behind COLUMN blanks on line LINE,
    every other line empty, each line ended by CR LF."""
    return b"".join((b" " * COLUMN + reference if i == LINE else b"") + b"\r\n"
                    for i in range(1, PAGE + 1))


def bench_paper():
    """What build/printer_bench prints: the references 1000000 on."""
    return b"".join(form(b"%d" % (1000000 + i)) for i in range(FORMS))


def printer_path(argv, paper):
    """One run of build/printer_bench (argv, the program and anything in
    front of it) to `paper` (removed first) in a
    pseudo-terminal, the paper checked: the CPU and wall seconds of its loop
    as it reports them, the seconds from its exec to its end and the
    process's usage (cpu_seconds, max_rss_kb)."""
    if os.path.exists(paper):
        os.remove(paper)
    with Session(list(argv) + [paper, str(FORMS)]) as session:
        start = session.exec_at()
        session.finish()
    if session.usage["status"] != 0:
        raise RuntimeError("printer_bench ended with status %d" % session.usage["status"])
    report = json.loads(bytes(session.transcript).decode())
    with open(paper, "rb") as f:
        if f.read() != bench_paper():
            raise RuntimeError("the paper does not hold the %d forms" % FORMS)
    return dict(session.usage, loop_cpu=report["cpu_seconds"], loop_wall=report["wall_seconds"],
                seconds=session.ended_at - start)


def child_cpu(argv, **kwargs):
    """Runs argv to its end; the user and system time it took."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(argv, check=True, **kwargs)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def dd_argv(source, copy):
    return ["dd", "if=" + source, "of=" + copy, "bs=%d" % len(form(b"1000000")), "conv=fsync",
            "status=none"]


def measure(program, repeat):
    directory = tempfile.mkdtemp(prefix="printer-bench-")
    try:
        paper = os.path.join(directory, "paper.prn")
        copy = os.path.join(directory, "copy.prn")
        ours, cat, dd = [], [], []
        for _ in range(repeat):
            ours.append(printer_path([program], paper))
            with open(copy, "wb") as out:
                cat.append(child_cpu(["cat", paper], stdout=out))
            os.remove(copy)
            dd.append(child_cpu(dd_argv(paper, copy)))
            os.remove(copy)
        writes = None
        if write_count.available():
            log = os.path.join(directory, "strace.log")
            printer_path(write_count.traced([program], log), paper)
            ours_writes = write_count.writes_to(log, paper)[0]
            child_cpu(write_count.traced(dd_argv(paper, copy), log))
            writes = ours_writes, write_count.writes_to(log, copy)[0]
    finally:
        shutil.rmtree(directory, ignore_errors=True)

    def of(key):
        return median(r[key] for r in ours)

    how = "median of %d" % repeat
    dd_is = "`dd bs=191 conv=fsync` copying the same bytes (one write() a form)"
    missing = "" if writes else "strace is not installed (scripts/setup installs it)"
    figure = "printer path alone, %d forms: " % FORMS
    return [
        row("kirjuri", figure + "CPU of the loop", of("loop_cpu"), "s", ("<", 0.5), median(dd),
            dd_is, "%s; wall %.3f s" % (how, of("loop_wall")), digits=3),
        row("kirjuri", figure + "CPU of the whole process", of("cpu_seconds"), "s",
            ("<", 0.5), median(cat), "`cat` of the same bytes to a file",
            "%s; exec to end %.3f s" % (how, of("seconds")), digits=3),
        row("kirjuri", figure + "write() calls to the paper", writes and writes[0], "", ("<=", FORMS),
            writes and writes[1], dd_is, "one run under strace -f", digits=0, note=missing),
    ], []


if __name__ == "__main__":
    run_driver(__doc__, "build/printer_bench", 5, measure)
