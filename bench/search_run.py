#!/usr/bin/env python3
"""kirjuri's continue-from search in a pseudo-terminal of 80 x 25: a list
file of 32000 references (those of laskuri's file run, the bases 1 to
32000, CR LF), and a printer that fails at once (/dev/full), so that the
alignment page leads to the recovery screen. kirjuri is answered 1, Enter,
REFS.TXT, Enter, 30, Enter, 40, Enter, Enter (the alignment page), then the
second-to-last reference of the file and Enter: the search reads the file
to that line, and the next line, the last, comes up on the print mode menu.
Timed from that Enter to the last byte of the print mode menu; the driver
checks that the menu is there, then leaves (Esc, Esc, k, Enter).

Beside it, in the same run: `grep -n -x -F` of the same line (with its CR)
in the same file and the same kind of pseudo-terminal, from its exec to its
end. The same again in a list of 90 million references (about 1 GB, written
by laskuri --run), with the ratio of the two. Prints the rows of the table; --rows FILE writes them."""

import os
import shutil
import subprocess
import tempfile
import time

from pty_session import Session, answer
from reference_rule import check_digit
from table import median, row, run_driver

COUNT = 32000
LARGE = 90_000_000  # about 1 GB of references
LIST = "REFS.TXT"
SOUGHT = check_digit(str(COUNT - 1)).encode()
TO_RECOVERY = [b"1", b"\r", LIST.encode(), b"\r", b"30", b"\r", b"40", b"\r", b"\r"]
RECOVERY = b"Anna viitenumero, josta haluat jatkaa"
PRINT_MODE = b"TULOSTUSTAPA"
LEAVE = [b"\x1b", b"\x1b", b"k"]


def kirjuri_search(program, directory, sought=None):
    """Seconds from the Enter of the reference to the print mode menu."""
    sought = sought or SOUGHT
    with Session([program], cwd=directory, env={"KIRJURI_PRINTER": "/dev/full"}) as session:
        session.settle()
        answer(session, TO_RECOVERY)
        if RECOVERY not in session.transcript:
            raise RuntimeError("kirjuri: no recovery screen after a failing alignment page")
        answer(session, [sought])
        before = session.received
        start = session.send(b"\r")
        # A long search writes nothing for a while: wait for the menu itself.
        deadline = start + 120
        while PRINT_MODE not in session.transcript[before:] and time.monotonic() < deadline:
            if session.read(1.0) is False:
                break
        session.settle()
        seconds = session.last_at - start
        if PRINT_MODE not in session.transcript[before:]:
            raise RuntimeError("kirjuri: no print mode menu after the search")
        answer(session, LEAVE)
        session.send(b"\r")
        if session.finish()["status"] != 0:
            raise RuntimeError("kirjuri ended with status %d" % session.usage["status"])
    return seconds


def grep_search(directory, sought=None, count=COUNT):
    """Seconds from grep's exec to its end."""
    sought = sought or SOUGHT
    with Session(["grep", "-n", "-x", "-F", sought.decode() + "\r", LIST], cwd=directory) as session:
        start = session.exec_at()
        session.finish()
        if session.usage["status"] != 0 or b"%d:" % (count - 1) not in session.transcript:
            raise RuntimeError("grep did not find line %d" % (count - 1))
    return session.ended_at - start


def large_rows(program, repeat):
    """The same search in a list of about 1 GB (LARGE references, written by
    laskuri --run beside the kirjuri binary), against grep, both reading
    from the page cache: the seconds and their ratio."""
    laskuri = os.path.join(os.path.dirname(os.path.abspath(program)), "laskuri")
    sought = check_digit(str(LARGE - 1)).encode()
    directory = tempfile.mkdtemp(prefix="kirjuri-search-bench-")
    try:
        subprocess.run([laskuri, "--run", "1", str(LARGE), "--output", os.path.join(directory, LIST)],
                       check=True)
        size = os.path.getsize(os.path.join(directory, LIST))
        grep_search(directory, sought, LARGE)  # the file into the page cache
        ours = sorted(kirjuri_search(os.path.abspath(program), directory, sought) for _ in range(repeat))
        grep = sorted(grep_search(directory, sought, LARGE) for _ in range(repeat))
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    figure = "continue-from search to line %d of %d (%.0f MB)" % (LARGE - 1, LARGE, size / 1e6)
    return [
        row("kirjuri", figure + ": Enter to the print mode menu", median(ours), "s", ("<", 5),
            median(grep), "`grep -n -x -F` of the same line in the same pty, exec to end",
            "median of %d (%.2f to %.2f); grep %.2f to %.2f" % (repeat, ours[0], ours[-1], grep[0], grep[-1]),
            digits=2),
        row("kirjuri", figure + ", against grep", median(ours) / median(grep), "x", ("<=", 1.2), 1.0,
            "`grep -n -x -F`", "ratio of the medians", digits=2),
    ]


def measure(program, repeat):
    directory = tempfile.mkdtemp(prefix="kirjuri-search-bench-")
    try:
        with open(os.path.join(directory, LIST), "wb") as f:
            f.write(b"".join(check_digit(str(base)).encode() + b"\r\n" for base in range(1, COUNT + 1)))
        ours = sorted(kirjuri_search(program, directory) for _ in range(repeat))
        grep = [grep_search(directory) for _ in range(repeat)]
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    return large_rows(program, min(repeat, 5)) + [
        row("kirjuri", "continue-from search to line %d of %d: Enter to the print mode menu"
            % (COUNT - 1, COUNT), median(ours) * 1e3, "ms", ("<", 50), median(grep) * 1e3,
            "`grep -n -x -F` of the same line in the same pty, exec to end",
            "median of %d (%.1f to %.1f)" % (repeat, ours[0] * 1e3, ours[-1] * 1e3)),
    ], []


if __name__ == "__main__":
    run_driver(__doc__, "build/kirjuri", 7, measure)
