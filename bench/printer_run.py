#!/usr/bin/env python3
"""The printer path of a print run: 10000 forms of form type 1 (72 lines)
through the form page output, the printer channel and the file sink
(build/printer_bench), next to cat and dd writing the same bytes to a file
in the same run. Checks the bytes of the paper, counts the write() calls
that reach it under strace, and prints the CPU time of each (median of the
runs).

    python3 bench/printer_run.py build/printer_bench [--repeat N]
"""

import argparse
import json
import os
import resource
import shutil
import subprocess
import tempfile

FORMS = 10000


def child_cpu(argv, **kwargs) -> float:
    """Runs argv to its end; the user and system time it took."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(argv, check=True, **kwargs)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def expected_form(reference: bytes) -> bytes:
    return b"".join((b" " * 40 + reference if i == 30 else b"") + b"\r\n" for i in range(1, 73))


def counted_writes(argv, paper: str) -> int:
    """The write() calls that reach `paper` when argv runs under strace."""
    log = paper + ".strace"
    subprocess.run(["strace", "-f", "-y", "-e", "trace=write,writev,pwrite64", "-o", log] + argv,
                   check=True, stdout=subprocess.DEVNULL)
    with open(log) as f:
        calls = sum(1 for line in f if "<" + paper + ">" in line)
    os.remove(log)
    return calls


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    directory = tempfile.mkdtemp(prefix="printer-bench-")
    try:
        paper = os.path.join(directory, "paper.prn")
        copy = os.path.join(directory, "copy.prn")
        ours, whole = [], []
        report_file = os.path.join(directory, "report.json")
        for _ in range(args.repeat):
            if os.path.exists(paper):
                os.remove(paper)
            with open(report_file, "w") as out:
                whole.append(child_cpu([program, paper, str(FORMS)], stdout=out))
            with open(report_file) as f:
                report = json.load(f)
            ours.append(report["cpu_seconds"])
        form_bytes = report["form_bytes"]
        with open(paper, "rb") as f:
            data = f.read()
        if len(data) != FORMS * form_bytes or data[:form_bytes] != expected_form(b"1000000") \
                or data[-form_bytes:] != expected_form(b"%d" % (1000000 + FORMS - 1)):
            raise RuntimeError("the paper does not hold the %d forms" % FORMS)

        cat, dd = [], []
        for _ in range(args.repeat):
            with open(copy, "wb") as out:
                cat.append(child_cpu(["cat", paper], stdout=out))
            # One write per form, as the printer gets them.
            dd.append(child_cpu(["dd", "if=" + paper, "of=" + copy, "bs=%d" % form_bytes, "status=none"]))
        figures = {"forms": FORMS, "bytes": len(data), "cpu_seconds": median(ours),
                   "process_cpu_seconds": median(whole),
                   "cat_cpu_seconds": median(cat), "dd_per_form_cpu_seconds": median(dd)}
        if shutil.which("strace"):
            os.remove(paper)
            figures["write_calls"] = counted_writes([program, paper, str(FORMS)], paper)
    finally:
        shutil.rmtree(directory, ignore_errors=True)

    print("%d forms of 72 lines (%d bytes) through form page, channel and file sink:"
          % (figures["forms"], figures["bytes"]))
    print("  %-40s %8.4f s CPU (median of %d)" % ("kirjuri's printer path", figures["cpu_seconds"], args.repeat))
    print("  %-40s %8.4f s CPU" % ("  the same, the whole process", figures["process_cpu_seconds"]))
    print("  %-40s %8.4f s CPU" % ("cat, the same bytes", figures["cat_cpu_seconds"]))
    print("  %-40s %8.4f s CPU" % ("dd bs=%d, one write per form" % form_bytes,
                                   figures["dd_per_form_cpu_seconds"]))
    calls = figures.get("write_calls")
    print("  write() calls to the paper: " + ("%d under strace (%.2f per form)" % (calls, calls / FORMS)
                                             if calls is not None else "not counted (no strace)"))


if __name__ == "__main__":
    main()
