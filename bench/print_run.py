#!/usr/bin/env python3
"""A continuous print run of kirjuri in a pseudo-terminal of 80 x 25: a list
file of 10000 references (those of the bases 100000 to 109999, seven
digits each, CR LF as laskuri writes them) printed on form type 1 at line
30, column 40 to a file printer (KIRJURI_PRINTER names a file: appended
to). kirjuri is answered 1, Enter, REFS.TXT, Enter, 30, Enter, 40, Enter, t,
Enter, T, and timed from the Enter of that T to its end; the driver checks
every byte of the printer file (each form 29 empty lines, 40 blanks and the
reference, 42 more empty lines), counts the bytes the terminal receives
during the run, and takes kirjuri's CPU time and peak memory. One more run
under strace (where it is installed) counts the write() calls that reach
the printer file.

Beside it, in the same run: the printer path alone (build/printer_bench,
next to the program: 10000 forms of the same 191 bytes through the same
form page output, channel and file sink, started the same way) for the
time, the CPU, the write() calls and the memory, and `seq 10000` (a line a
form) for the bytes to the terminal. Prints the rows of the table; --rows
FILE writes them."""

import os
import shutil
import tempfile

import write_count
from printer_run import form, printer_path
from pty_session import Session, answered_run
from reference_rule import check_digit
from screen_run import seq_run
from table import median, row, run_driver

FORMS = 10000
REFERENCES = [check_digit(str(base)).encode() for base in range(100000, 100000 + FORMS)]
LIST = "REFS.TXT"
ANSWERS = [b"1", b"\r", LIST.encode(), b"\r", b"30", b"\r", b"40", b"\r", b"t", b"\r", b"T"]
KB = 1024


def kirjuri_run(argv, directory, paper):
    """One continuous run, the printer file checked, then removed: the
    seconds from the Enter to the end, the CPU time before the Enter and in
    all, the peak memory, and the bytes to the terminal during the run, in
    the whole session, and of the last screen printed at the end."""
    session, before, seconds = answered_run(argv, ANSWERS, cwd=directory,
                                            env={"KIRJURI_PRINTER": paper})
    if session.usage["status"] != 0:
        raise RuntimeError("kirjuri ended with status %d" % session.usage["status"])
    with open(paper, "rb") as f:
        if f.read() != b"".join(form(reference) for reference in REFERENCES):
            raise RuntimeError("the printer file does not hold the %d forms" % FORMS)
    os.remove(paper)
    run = bytes(session.transcript[before:])
    # The last screen follows the switch back from the alternate screen.
    leave = run.find(b"\x1b[?1049l")
    return {"seconds": seconds, "cpu": session.usage["cpu_seconds"],
            "cpu_before": session.cpu_before, "max_rss_kb": session.usage["max_rss_kb"],
            "run_bytes": len(run), "exit_bytes": len(run) - leave if leave >= 0 else 0,
            "total_bytes": session.received}


def c_writer_run(writer, paper):
    """One run of build/form_writer (a C program making the run's writes:
    one write() of 191 bytes a form, fsync and close) to `paper` in the same
    kind of pseudo-terminal, the paper checked to be kirjuri's byte for
    byte: the seconds from its exec to its end, and its usage."""
    if os.path.exists(paper):
        os.remove(paper)
    with Session([writer, paper, str(FORMS)]) as session:
        start = session.exec_at()
        session.finish()
    if session.usage["status"] != 0:
        raise RuntimeError("form_writer ended with status %d" % session.usage["status"])
    with open(paper, "rb") as f:
        if f.read() != b"".join(form(reference) for reference in REFERENCES):
            raise RuntimeError("form_writer's paper is not the run's")
    os.remove(paper)
    return dict(session.usage, seconds=session.ended_at - start)


def measure(program, repeat):
    bench = os.path.join(os.path.dirname(program), "printer_bench")
    directory = tempfile.mkdtemp(prefix="kirjuri-print-bench-")
    try:
        with open(os.path.join(directory, LIST), "wb") as f:
            f.write(b"".join(reference + b"\r\n" for reference in REFERENCES))
        paper = os.path.join(directory, "paper.prn")
        writer = os.path.join(os.path.dirname(program), "form_writer")
        # kirjuri and the C writer take turns, so a burst of load falls on both.
        runs, c_runs = [], []
        for _ in range(repeat):
            runs.append(kirjuri_run([program], directory, paper))
            c_runs.append(c_writer_run(writer, paper))
        alone = os.path.join(directory, "alone.prn")
        path = [printer_path([bench], alone) for _ in range(repeat)]
        seq = [seq_run(FORMS) for _ in range(repeat)]
        writes = None
        if write_count.available():
            log = os.path.join(directory, "strace.log")
            kirjuri_run(write_count.traced([program], log), directory, paper)
            ours = write_count.writes_to(log, paper)[0]
            printer_path(write_count.traced([bench], log), alone)
            writes = ours / FORMS, write_count.writes_to(log, alone)[0] / FORMS
    finally:
        shutil.rmtree(directory, ignore_errors=True)

    def of(runs, key):
        return median(r[key] for r in runs)

    seconds = sorted(r["seconds"] for r in runs)
    how = "median of %d" % repeat
    alone_is = "the printer path alone (build/printer_bench), the same forms, same pty"
    figure = "continuous run of %d forms to a file: " % FORMS
    missing = "" if writes else "strace is not installed (scripts/setup installs it)"
    c_seconds = sorted(r["seconds"] for r in c_runs)
    ratios = sorted(ours["seconds"] / theirs["seconds"] for ours, theirs in zip(runs, c_runs))
    return [
        row("kirjuri", figure + "against a C writer making the same writes", median(seconds) / median(c_seconds),
            "x", ("<=", 1.5), 1.0,
            "build/form_writer: one write() a form, fsync, exec to end (%.1f ms)" % (median(c_seconds) * 1e3),
            "ratio of the medians of %d, taking turns; kirjuri min / median / max %.1f / %.1f / %.1f ms, "
            "the writer %.1f / %.1f / %.1f ms; of each pair %.2f / %.2f / %.2f"
            % (repeat, seconds[0] * 1e3, median(seconds) * 1e3, seconds[-1] * 1e3, c_seconds[0] * 1e3,
               median(c_seconds) * 1e3, c_seconds[-1] * 1e3, ratios[0], median(ratios), ratios[-1]),
            digits=2),
        row("kirjuri", figure + "Enter of the T to end", median(seconds), "s", ("<", 0.5),
            of(path, "seconds"), alone_is + ", exec to end",
            "%s (%.3f to %.3f)" % (how, seconds[0], seconds[-1]), digits=3),
        row("kirjuri", figure + "CPU (utime + stime)", of(runs, "cpu"), "s", ("<", 0.5),
            of(path, "cpu_seconds"), alone_is,
            "%s; the whole process, %.2f s of it before the Enter (/proc, 10 ms ticks)"
            % (how, of(runs, "cpu_before")), digits=3),
        row("kirjuri", figure + "write() calls to the printer file per form",
            writes and writes[0], "", ("<=", 1), writes and writes[1], alone_is,
            "one run under strace -f", digits=2, note=missing),
        row("kirjuri", figure + "bytes to the terminal", of(runs, "run_bytes") / KB, "KB",
            ("<", 16), of(seq, "total_bytes") / KB, "`seq %d` (a line a form) in the same pty" % FORMS,
            "%d bytes during the run, %d of them the last screen printed at the end; %d in the "
            "whole session" % (of(runs, "run_bytes"), of(runs, "exit_bytes"), of(runs, "total_bytes"))),
        row("kirjuri", figure + "peak memory (max RSS)", of(runs, "max_rss_kb") / KB, "MB",
            ("<", 8), of(path, "max_rss_kb") / KB, alone_is, how),
    ], []


if __name__ == "__main__":
    run_driver(__doc__, "build/kirjuri", 5, measure)
