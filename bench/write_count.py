#!/usr/bin/env python3
"""The write() calls that reach one file, counted under strace: the drivers
run a program once more with traced(), then read the log with writes_to().
-f follows the children, -y names each descriptor's file, so the file's
writes can be told from the terminal's; --seccomp-bpf stops the program at
the traced calls only, so a run of 10000 forms with its 100000 other calls
takes about 1.4 s under strace instead of 6 s."""

import os
import shutil


def available():
    return shutil.which("strace") is not None


def traced(argv, log):
    """argv run under strace, its write calls logged to `log`."""
    return ["strace", "-f", "--seccomp-bpf", "-y", "-e", "trace=write,writev,pwrite64", "-o", log] + list(argv)


def writes_to(log, path):
    """(calls, bytes written) of the write calls to `path` in the log, which
    is then removed."""
    name = "<" + os.path.realpath(path) + ">"
    calls = written = 0
    with open(log) as f:
        for line in f:
            if name not in line:
                continue
            calls += 1
            result = line.rsplit("=", 1)[1].split()[0]
            written += int(result) if result.lstrip("-").isdigit() and int(result) > 0 else 0
    os.remove(log)
    return calls, written
