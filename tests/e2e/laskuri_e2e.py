"""laskuri end to end: the built program in tmux at 80 x 25, typed at as a
user would, in a fresh temporary directory.

    python3 laskuri_e2e.py LASKURI [LaskuriE2E.test_NAME ...]
"""

import fcntl
import os
import shutil
import signal
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import DEADLINE, QUIT, Tmux, references  # noqa: E402

LASKURI = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""

FIRST = "Anna ensimmäinen viitenumero..:"
LAST = "Anna viimeinen viitenumero....:"
DESTINATION = "Tulostus Ruudulle/Tiedostoon..:"
RULE = "─" * 80
BLUE, YELLOW, LIGHT_RED, WHITE, BRIGHT_WHITE = 4, 11, 9, 7, 15  # as tmux reports them


class LaskuriE2E(harness.WrappedProgramTest):
    def start(self, term=None, prefix=()) -> Tmux:
        """laskuri at its first prompt in a fresh tmux (run by the command
        `prefix` when given)."""
        t = self.start_wrapped(list(prefix) + [LASKURI], term=term)
        t.wait_for(FIRST, row=12)
        return t

    def laskuri_pid(self, t: Tmux) -> int:
        """The program's process (the wrapping shell's child); killed at the
        end of the test should a regression leave it hanging."""
        kids = []
        deadline = time.monotonic() + DEADLINE
        while not kids and time.monotonic() < deadline:
            kids = harness.children(t.pid())
        self.assertTrue(kids, "no program under the shell")
        self.addCleanup(lambda: harness.alive(kids[0]) and os.kill(kids[0], signal.SIGKILL))
        return kids[0]

    def run_to_summary(self, t: Tmux, first="1000", last="1099"):
        self.type(t, first, LAST, row=13)
        self.type(t, last, DESTINATION, row=14)

    def run_to_file(self, t: Tmux, name: str, exists: bool = False):
        """From the summary: the file destination, `name`, and confirmed
        (the overwrite question too, when the file `exists`)."""
        t.send_keys("t")
        t.wait_for("Anna tiedoston nimi", row=16)
        self.type(t, name, "Ok ? (k/e)", row=8)
        t.send_text("k")
        t.send_keys("Enter")
        if exists:
            t.wait_for("Tiedosto on olemassa. Jatketaanko (k/e) ?", row=16)
            t.send_text("k")
            t.send_keys("Enter")

    def file_run(self, t: Tmux, name: str, first: str, last: str, exists: bool = False):
        """From the first prompt to the confirmed file run of first..last."""
        self.run_to_summary(t, first, last)
        self.run_to_file(t, name, exists)

    def quit_from_bad_name(self, t: Tmux) -> int:
        """From the bad-name message: Enter to the start, Esc to the quit
        question, k; the exit status once laskuri has ended."""
        t.wait_for("Virheellinen tiedostonimi. Paina Enter", row=12)
        t.send_keys("Enter")
        t.wait_for(FIRST, row=12)
        return self.quit_from_start(t, row=12)

    def test_FileRun(self):
        t = self.start()
        self.run_to_summary(t)
        t.send_keys("t")
        t.wait_for("Anna tiedoston nimi...........:", row=16)
        self.type(t, "refs.txt", "Ok ? (k/e)", row=8)
        rows = t.text()
        self.assertEqual(rows[5], " " * 19 + "Tulostus.............: REFS.TXT")
        cells = t.cells()
        self.assertEqual((cells[2][42].fg, cells[2][42].bg), (YELLOW, BLUE))  # a value
        self.assertEqual((cells[2][19].fg, cells[2][19].bg), (WHITE, BLUE))   # its label
        self.assertEqual((cells[7][24].fg, cells[7][24].bg), (LIGHT_RED, BLUE))
        t.send_text("k")
        t.send_keys("Enter")
        self.assertEqual(self.wait_end(t), 0)
        with open(os.path.join(self.dir, "REFS.TXT"), "rb") as f:
            data = f.read()
        self.assertEqual(len(data), 700)
        self.assertEqual(data, "".join(r + "\r\n" for r in references(1000, 1099)).encode())
        screen = self.last_screen(t)
        self.assertEqual(screen[15], "         Voit tulostaa tiedoston REFS.TXT")
        self.assertEqual(screen[16], "         viitesiirtolomakkeelle ohjelmalla KIRJURI")
        self.assertEqual(screen[9], RULE)

    def test_ScreenRun(self):
        t = self.start()
        self.run_to_summary(t)
        cells = t.cells()
        self.assertEqual(cells[13][18].fg, BRIGHT_WHITE)  # the R
        self.assertEqual(cells[13][27].fg, BRIGHT_WHITE)  # the T
        t.send_keys("Insert", "F1", "5", "r")
        t.wait_for("Tulostus.............: RUUDULLE", row=6)
        t.send_text("k")
        t.send_keys("Enter")
        self.assertEqual(self.wait_end(t), 0)
        screen = self.last_screen(t)
        refs = references(1000, 1099)
        self.assertEqual(screen[11:20], [" " * 19 + r for r in refs[-9:]])
        self.assertEqual(screen[20], "")
        self.assertEqual(screen[21], RULE)
        self.assertEqual(screen[2], " " * 19 + "Alkunumero...........: 1000")

    def test_QuitQuestion(self):
        t = self.start()
        t.send_keys("Escape")
        t.wait_for(QUIT, row=12)
        self.type(t, "e", FIRST, row=12)
        t.send_keys("Enter")
        t.wait_for(QUIT, row=12)
        t.send_text("k")
        t.send_keys("Enter")
        self.assertEqual(self.wait_end(t), 0)
        self.assertEqual(os.listdir(self.dir), [n for n in os.listdir(self.dir) if n.startswith(".")])

    def test_UnknownKeyChangesNothing(self):
        # Home as another terminal sends it, unknown to vt100: not an Esc
        # that asks whether to quit, followed by typed "[1~".
        t = self.start(term="vt100")
        before = t.text()
        t.send_keys("-H", "1b", "5b", "31", "7e")
        t.send_text("12")
        t.wait_for(FIRST + " 12", row=12)
        after = t.text()
        self.assertEqual(after[:11] + after[12:], before[:11] + before[12:])
        t.send_keys("Enter")
        t.wait_for(LAST, row=13)

    def test_CtrlJIsTypedNotEnter(self):
        # Ctrl+J is character 10, a control key the line editor appends and
        # echoes (the echo ends the line); only Enter ends the answer.
        t = self.start()
        t.send_text("12")
        t.send_keys("C-j")
        t.send_text("3")
        t.wait_until(lambda: t.text()[12].strip() == "3", "the echo on the next row")
        rows = t.text()
        self.assertEqual(rows[11].strip(), FIRST + " 12")
        self.assertFalse(any(LAST in r for r in rows), "Ctrl+J ended the answer")
        t.send_keys("Enter")
        t.wait_for(LAST, row=14)

    def test_BadNameMessage(self):
        t = self.start()
        self.run_to_summary(t)
        self.run_to_file(t, "puuttuva/refs.txt")
        t.wait_for("Virheellinen tiedostonimi. Paina Enter", row=12)
        rows = t.text()
        self.assertEqual(rows[12:21], [""] * 9)
        t.send_keys("Enter")
        t.wait_for(FIRST, row=12)
        # A second run goes through: the failed destination was closed.
        self.run_to_summary(t, "5", "5")
        self.run_to_file(t, "yksi.txt")
        self.assertEqual(self.wait_end(t), 0)
        with open(os.path.join(self.dir, "YKSI.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"55\r\n")

    def test_FileSizeLimitKeepsWholeLines(self):
        # A real limit in the middle of a run (prlimit); SIGXFSZ ignored from
        # outside, so the write fails instead of the signal ending the program.
        limit = 100000
        t = self.start(prefix=["/bin/sh", "-c", 'trap "" XFSZ; exec "$@"', "sh",
                               "prlimit", "--fsize=%d" % limit])
        self.file_run(t, "refs.txt", "1", "32000")
        t.wait_for("Virheellinen tiedostonimi. Paina Enter", row=12)
        with open(os.path.join(self.dir, "REFS.TXT"), "rb") as f:
            data = f.read()
        whole = b""
        for ref in references(1, 32000):
            line = ref.encode() + b"\r\n"
            if len(whole) + len(line) > limit:
                break
            whole += line
        self.assertEqual(len(data), len(whole), "the file does not end at a line end")
        self.assertEqual(data, whole)
        t.send_keys("Enter")
        t.wait_for(FIRST, row=12)

    def test_BlockedFifoEnds(self):
        # A FIFO whose reader stops reading: the run blocks once the pipe is
        # full, and a break or a signal still ends the program promptly.
        fifo = os.path.join(self.dir, "refs.txt")
        os.mkfifo(fifo)
        run = "".join(r + "\r\n" for r in references(1, 32000)).encode()
        for how in ("Ctrl+\\", "SIGTERM", "SIGHUP"):
            with self.subTest(how=how):
                reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                self.addCleanup(os.close, reader)
                t = self.start()
                pid = self.laskuri_pid(t)
                self.file_run(t, "refs.txt", "1", "32000", exists=True)
                # Full but for the last page, which small writes may not fill.
                nearly_full = fcntl.fcntl(reader, getattr(fcntl, "F_GETPIPE_SZ", 1032)) - 4096
                full = lambda: int.from_bytes(fcntl.ioctl(reader, termios.FIONREAD, b"\0" * 4),
                                              sys.byteorder) > nearly_full
                t.wait_until(full, "the pipe to fill")
                time.sleep(0.2)  # well inside the wait
                if how == "SIGTERM":
                    os.kill(pid, signal.SIGTERM)
                elif how == "SIGHUP":
                    os.kill(pid, signal.SIGHUP)
                else:
                    t.send_keys("C-\\")
                    t.wait_for("Hit any key to return to system", timeout=5)
                    t.send_keys("x")
                self.wait_end(t, timeout=5)  # and the terminal's modes restored
                got = b""
                while True:
                    try:
                        chunk = os.read(reader, 65536)
                    except BlockingIOError:
                        break
                    if not chunk:
                        break
                    got += chunk
                self.assertGreater(len(got), nearly_full)
                self.assertEqual(got, run[:len(got)], "what arrived is not the start of the run")
                t.close()

    def test_SignalInAFileRunLeavesWholeLines(self):
        # A file run killed from outside while it writes: each write of the
        # file is slowed (strace's fault injection, on that file alone) so
        # that the signal comes in the middle of the run; the file then
        # holds the run's first lines, whole, and laskuri dies of the signal.
        if not shutil.which("strace"):
            self.skipTest("no strace")
        path = os.path.join(self.dir, "REFS.TXT")
        run = "".join(r + "\r\n" for r in references(1, 32000)).encode()
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                if os.path.exists(path):
                    os.unlink(path)
                t = self.start(prefix=["strace", "-qq", "-f", "-o", "/dev/null", "-P", path,
                                       "-e", "trace=write", "-e", "inject=write:delay_exit=200000"])
                tracer = self.laskuri_pid(t)
                self.file_run(t, "refs.txt", "1", "32000")
                t.wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "the first block")
                pid = harness.children(tracer)[0]
                os.kill(pid, sig)
                self.assertEqual(self.wait_end(t), 128 + sig)
                with open(path, "rb") as f:
                    data = f.read()
                self.assertLess(len(data), len(run), "the run was done before the signal")
                self.assertTrue(data.endswith(b"\r\n"), "the file ends in the middle of a line")
                self.assertEqual(data, run[:len(data)])
                t.close()

    def test_FileSizeLimitIsABadName(self):
        # Beyond the file size limit a write fails (EFBIG) instead of the
        # process being killed with the terminal left raw.
        if not shutil.which("prlimit"):
            self.skipTest("no prlimit")
        t = self.start(prefix=["prlimit", "--fsize=100", "--"])
        self.run_to_summary(t)  # 100 references, 700 bytes
        self.run_to_file(t, "refs.txt")
        self.assertEqual(self.quit_from_bad_name(t), 0)
        self.assertLessEqual(os.path.getsize(os.path.join(self.dir, "REFS.TXT")), 100)

    def test_FailedFileIsToldBelowTheLastScreen(self):
        # A full disk and the file size limit: the bad-name message, and the
        # file and the system's words below the last screen once laskuri ends.
        cases = [("/dev/full", (), True, "No space left on device")]
        if shutil.which("prlimit"):
            cases.append(("refs.txt", ("prlimit", "--fsize=100", "--"), False, "File too large"))
        for name, prefix, exists, cause in cases:
            with self.subTest(name=name):
                t = self.start(prefix=prefix)
                self.run_to_summary(t)
                self.run_to_file(t, name, exists=exists)
                self.assertEqual(self.quit_from_bad_name(t), 0)
                rows = self.before_exit_line(t)
                self.assertEqual(rows[-1], "laskuri: file %s: %s" % (name.upper(), cause))
                self.assertEqual(sum(r.startswith("laskuri:") for r in rows), 1)
                t.close()

    def test_KeyboardBreakAtAPrompt(self):
        t = self.start()
        t.send_text("12")
        t.wait_for(FIRST + " 12", row=12)
        t.send_keys("C-\\")
        t.wait_for("Hit any key to return to system")
        time.sleep(0.3)  # a moment in which it must not end by itself
        self.assertFalse(os.path.exists(self.status), "it ended without a key")
        t.send_keys("x")
        self.assertEqual(self.wait_end(t), 0)
        self.assertTrue(any("12*Break*" in r for r in self.last_screen(t)))

    def test_TerminatedFromOutside(self):
        # At a prompt with an answer half typed: the screen stays as it was,
        # nothing added (after a hang-up nothing is printed), the modes are
        # restored and laskuri dies of the signal.
        for sig, printed in ((signal.SIGTERM, True), (signal.SIGUSR1, True), (signal.SIGHUP, False)):
            with self.subTest(signal=sig.name):
                for f in (self.status, self.before, self.after):
                    if os.path.exists(f):
                        os.unlink(f)
                t = self.start()
                t.send_text("12")
                t.wait_for(FIRST + " 12", row=12)
                shown = t.text()
                kids = harness.children(int(t.pane("#{pane_pid}")))
                self.assertTrue(kids, "laskuri is not running")
                os.kill(kids[0], sig)
                self.assertEqual(self.wait_end(t), 128 + sig)
                rows = t.text(history=True)
                if printed:
                    while shown and not shown[-1]:
                        shown.pop()
                    left = self.last_screen(t)
                    while left and not left[-1]:
                        left.pop()
                    self.assertEqual(left[-len(shown):], shown)
                else:
                    self.assertFalse(any(FIRST in r for r in rows), "\n".join(rows))
                t.close()


if __name__ == "__main__":
    unittest.main()
