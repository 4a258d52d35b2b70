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
end. Prints the rows of the table; --rows FILE writes them."""

import os
import shutil
import tempfile

from pty_session import Session, answer
from reference_rule import check_digit
from table import median, row, run_driver

COUNT = 32000
LIST = "REFS.TXT"
SOUGHT = check_digit(str(COUNT - 1)).encode()
TO_RECOVERY = [b"1", b"\r", LIST.encode(), b"\r", b"30", b"\r", b"40", b"\r", b"\r"]
RECOVERY = b"Anna viitenumero, josta haluat jatkaa"
PRINT_MODE = b"TULOSTUSTAPA"
LEAVE = [b"\x1b", b"\x1b", b"k"]


def kirjuri_search(program, directory):
    """Seconds from the Enter of the reference to the print mode menu."""
    with Session([program], cwd=directory, env={"KIRJURI_PRINTER": "/dev/full"}) as session:
        session.settle()
        answer(session, TO_RECOVERY)
        if RECOVERY not in session.transcript:
            raise RuntimeError("kirjuri: no recovery screen after a failing alignment page")
        answer(session, [SOUGHT])
        before = session.received
        start = session.send(b"\r")
        session.settle()
        seconds = session.last_at - start
        if PRINT_MODE not in session.transcript[before:]:
            raise RuntimeError("kirjuri: no print mode menu after the search")
        answer(session, LEAVE)
        session.send(b"\r")
        if session.finish()["status"] != 0:
            raise RuntimeError("kirjuri ended with status %d" % session.usage["status"])
    return seconds


def grep_search(directory):
    """Seconds from grep's exec to its end."""
    with Session(["grep", "-n", "-x", "-F", SOUGHT.decode() + "\r", LIST], cwd=directory) as session:
        start = session.exec_at()
        session.finish()
        if session.usage["status"] != 0 or b"%d:" % (COUNT - 1) not in session.transcript:
            raise RuntimeError("grep did not find line %d" % (COUNT - 1))
    return session.ended_at - start


def measure(program, repeat):
    directory = tempfile.mkdtemp(prefix="kirjuri-search-bench-")
    try:
        with open(os.path.join(directory, LIST), "wb") as f:
            f.write(b"".join(check_digit(str(base)).encode() + b"\r\n" for base in range(1, COUNT + 1)))
        ours = sorted(kirjuri_search(program, directory) for _ in range(repeat))
        grep = [grep_search(directory) for _ in range(repeat)]
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    return [
        row("kirjuri", "continue-from search to line %d of %d: Enter to the print mode menu"
            % (COUNT - 1, COUNT), median(ours) * 1e3, "ms", ("<", 50), median(grep) * 1e3,
            "`grep -n -x -F` of the same line in the same pty, exec to end",
            "median of %d (%.1f to %.1f)" % (repeat, ours[0] * 1e3, ours[-1] * 1e3)),
    ], []


if __name__ == "__main__":
    run_driver(__doc__, "build/kirjuri", 7, measure)
