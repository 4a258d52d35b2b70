#!/usr/bin/env python3
"""A 32000-reference file run of laskuri in a pseudo-terminal of 80 x 25.
Answers the prompts (1, Enter, 32000, Enter, t, a file name, Enter, k), then
times the run from the confirming Enter to the program's exit, and checks
that the file holds the whole run. One more run under strace (when it is
installed) counts the write() calls that reach the file and the bytes they
carry. Prints the figures; --json FILE writes them."""

import json
import os
import shutil
import tempfile

from reference_rule import check_digit
from screen_run import answered_run, program_arguments

ANSWERS = [b"1", b"\r", b"32000", b"\r", b"t", b"refs.txt", b"\r", b"k"]
FILE = "REFS.TXT"
COUNT = 32000


def expected_size():
    return sum(len(check_digit(str(base))) + 2 for base in range(1, COUNT + 1))


def file_run(argv, directory):
    """One run in `directory` (the current one meanwhile); its seconds."""
    here = os.getcwd()
    os.chdir(directory)
    try:
        _, _, seconds = answered_run(argv, ANSWERS)
    finally:
        os.chdir(here)
    path = os.path.join(directory, FILE)
    size = os.path.getsize(path) if os.path.exists(path) else -1
    if size != expected_size():
        raise RuntimeError("%s holds %d bytes, not the %d of the whole run" % (FILE, size, expected_size()))
    with open(path, "rb") as f:
        f.seek(-9, os.SEEK_END)
        if not f.read().endswith(check_digit(str(COUNT)).encode() + b"\r\n"):
            raise RuntimeError("the file does not end with the last reference")
    return seconds


def counted_writes(program, directory):
    """The write() calls to the file in a run under strace, and their bytes."""
    log = os.path.join(directory, ".strace")
    # -y names each descriptor's file, so the file's writes can be told from
    # the terminal's.
    file_run(["strace", "-f", "-y", "-e", "trace=write,writev,pwrite64", "-o", log, program],
             directory)
    calls = written = 0
    with open(log) as f:
        for line in f:
            if "/" + FILE + ">" not in line:
                continue
            calls += 1
            result = line.rsplit("=", 1)[1].split()[0]
            written += int(result) if result.lstrip("-").isdigit() and int(result) > 0 else 0
    os.remove(log)
    return calls, written


def main():
    args = program_arguments(__doc__, 5)
    program = os.path.abspath(args.program)

    directory = tempfile.mkdtemp(prefix="laskuri-file-bench-")
    try:
        runs = []
        for _ in range(args.repeat):
            runs.append(file_run([program], directory))
            os.remove(os.path.join(directory, FILE))
        runs.sort()
        figures = {"run_seconds_median": runs[len(runs) // 2], "run_seconds_min": runs[0],
                   "run_seconds_max": runs[-1], "file_bytes": expected_size()}
        if shutil.which("strace"):
            figures["file_write_calls"], figures["file_write_bytes"] = counted_writes(program, directory)
    finally:
        shutil.rmtree(directory, ignore_errors=True)

    print("laskuri 1..32000 to a file (%d bytes): confirming Enter to exit %.4f s median"
          " (%.4f to %.4f over %d runs)"
          % (figures["file_bytes"], figures["run_seconds_median"], figures["run_seconds_min"],
             figures["run_seconds_max"], args.repeat))
    if "file_write_calls" in figures:
        print("write() calls to the file under strace: %d, carrying %d bytes"
              % (figures["file_write_calls"], figures["file_write_bytes"]))
    else:
        print("write() calls to the file: not counted (strace is not installed)")
    if args.json:
        with open(args.json, "w") as out:
            json.dump(figures, out)


if __name__ == "__main__":
    main()
