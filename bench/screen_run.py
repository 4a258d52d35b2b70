#!/usr/bin/env python3
"""A 32000-reference screen run of laskuri in a pseudo-terminal of 80 x 25
(TERM=xterm-256color), next to `seq 32000` printed to the same kind of
pseudo-terminal. Answers the prompts (1, Enter, 32000, Enter, r, k), then
times the run from the confirming Enter to the program's exit and counts the
bytes the terminal receives. Prints the figures; --json FILE writes them."""

import argparse
import fcntl
import json
import os
import select
import struct
import subprocess
import sys
import termios
import time

from reference_rule import check_digit

ROWS, COLUMNS = 25, 80
ANSWERS = [b"1", b"\r", b"32000", b"\r", b"r", b"k"]
CONFIRM = b"\r"
QUIET = 0.3  # seconds without output that mean the program waits for a key
LIMIT = 30.0  # seconds after which a stuck program is given up


class Terminal:
    """A child process on the slave side of a fresh pseudo-terminal; the
    master side is read by us and counted."""

    def __init__(self, argv):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        env = dict(os.environ, TERM="xterm-256color", LINES=str(ROWS), COLUMNS=str(COLUMNS))
        env.pop("NO_COLOR", None)
        self.process = subprocess.Popen(
            argv, stdin=slave, stdout=slave, stderr=slave, env=env, close_fds=True,
            start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.master = master
        self.received = 0
        self.transcript = bytearray()
        self.closed = False

    def read(self, timeout):
        """Reads what arrives within `timeout` seconds; False once the child
        has closed its side."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.master, 65536)
        except OSError:  # EIO: every slave descriptor is closed
            data = b""
        if not data:
            self.closed = True
            return False
        self.received += len(data)
        self.transcript += data
        return True

    def settle(self):
        """Reads until the output has been quiet for a while."""
        deadline = time.monotonic() + LIMIT
        last = self.received
        while time.monotonic() < deadline:
            if not self.read(QUIET):
                return
            if self.received == last:
                return
            last = self.received
        raise RuntimeError("the program did not settle")

    def drain(self):
        """Reads until the child has closed the terminal."""
        deadline = time.monotonic() + LIMIT
        while self.read(1.0):
            if time.monotonic() > deadline:
                self.process.kill()
                raise RuntimeError("the program did not end")

    def close(self):
        self.process.wait(timeout=LIMIT)
        os.close(self.master)


def answered_run(argv, answers, confirm=CONFIRM):
    """Runs argv in a Terminal, gives each answer once the output has
    settled, then the confirming key; the terminal (ended), the bytes
    received before the confirming key and the seconds from it to the exit."""
    terminal = Terminal(argv)
    terminal.settle()
    for answer in answers:
        os.write(terminal.master, answer)
        terminal.settle()
    before = terminal.received
    start = time.perf_counter()
    os.write(terminal.master, confirm)
    terminal.drain()
    seconds = time.perf_counter() - start
    terminal.close()
    return terminal, before, seconds


def program_arguments(doc, repeat):
    """The command line of a driver: the program, --repeat and --json."""
    parser = argparse.ArgumentParser(description=doc)
    parser.add_argument("program", nargs="?", default="build/laskuri")
    parser.add_argument("--repeat", type=int, default=repeat, help="runs of each; the median counts")
    parser.add_argument("--json", help="write the figures to this file")
    args = parser.parse_args()
    if not os.access(args.program, os.X_OK):
        sys.exit("no program at %s: build it first (scripts/build)" % args.program)
    return args


def laskuri_run(program):
    terminal, before, seconds = answered_run([program], ANSWERS)
    # The exit screen shows the last references: the run went to its end.
    last = check_digit("32000").encode()
    if b" " * 19 + last not in terminal.transcript[before:]:
        raise RuntimeError("the last reference %s is not on the screen" % last.decode())
    return {"total_bytes": terminal.received, "run_bytes": terminal.received - before,
            "run_seconds": seconds, "exit_status": terminal.process.returncode}


def seq_run():
    start = time.perf_counter()
    terminal = Terminal(["seq", "32000"])
    terminal.drain()
    seconds = time.perf_counter() - start
    terminal.close()
    return {"total_bytes": terminal.received, "run_seconds": seconds}


def main():
    args = program_arguments(__doc__, 3)

    def median(runs, key):
        return sorted(r[key] for r in runs)[len(runs) // 2]

    laskuri = [laskuri_run(args.program) for _ in range(args.repeat)]
    seq = [seq_run() for _ in range(args.repeat)]
    figures = {
        "laskuri_total_bytes": median(laskuri, "total_bytes"),
        "laskuri_run_bytes": median(laskuri, "run_bytes"),
        "laskuri_run_seconds": median(laskuri, "run_seconds"),
        "laskuri_exit_status": sorted({r["exit_status"] for r in laskuri}),
        "seq_bytes": median(seq, "total_bytes"),
        "seq_seconds": median(seq, "run_seconds"),
    }
    print("laskuri 1..32000 on the screen: %d bytes to the terminal in all, %d of them during"
          " the run; run %.3f s (exit status %s)"
          % (figures["laskuri_total_bytes"], figures["laskuri_run_bytes"],
             figures["laskuri_run_seconds"], figures["laskuri_exit_status"]))
    print("seq 32000:                      %d bytes to the terminal; %.3f s"
          % (figures["seq_bytes"], figures["seq_seconds"]))
    if args.json:
        with open(args.json, "w") as out:
            json.dump(figures, out)


if __name__ == "__main__":
    main()
