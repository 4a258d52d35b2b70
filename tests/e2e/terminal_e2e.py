"""The terminal layer end to end: the fixture program in tmux at 80 x 25.

    python3 terminal_e2e.py FIXTURE [TerminalE2E.test_NAME ...]

The fixture writes its screen model to $E2E_DUMP at every prompt; the tests
hold what tmux shows against it, with their own code page 437 and colour
tables, so glyphs, colours and places are checked end to end.
"""

import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import DEADLINE, Cell, Tmux  # noqa: E402

FIXTURE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
NAME = "terminal_fixture"
PROMPT_ROW, ECHO_ROW = 23, 24

# The pictures of the control codes and of 127; the rest is Python's cp437.
PICTURES = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph(byte: int) -> str:
    if byte < 32:
        return PICTURES[byte]
    if byte == 127:
        return "⌂"
    return bytes([byte]).decode("cp437")


BLANKS = (0, 32, 255)
ANSI = [0, 4, 2, 6, 1, 5, 3, 7]  # PC colour order to the terminal's


def expected_cell(byte: int, fg: int, bg: int, depth: str) -> Cell:
    """What a terminal of `depth` colours shows for a model cell."""
    f, b, blink = fg & 15, bg & 7, fg >= 16
    ch = glyph(byte)
    if depth == "sixteen":
        return Cell(ch, ANSI[f & 7] + (8 if f >= 8 else 0), ANSI[b], blink=blink)
    if depth == "eight":
        if f & 7 == 0 and b == 0:  # no pair left for black on black
            return Cell(" " if f == 0 else ch, 7, 0, dim=f == 8, blink=blink)
        return Cell(ch, ANSI[f & 7], ANSI[b], bold=f >= 8, blink=blink)
    reverse = bg in (7, 15) and f in (0, 8)
    return Cell(ch, bold=f >= 8 and not reverse, blink=blink, reverse=reverse)


def read_model(path: str):
    """The fixture's dump: rows of (byte, fg, bg), and the cursor."""
    with open(path) as f:
        lines = f.read().splitlines()
    rows = [[tuple(int(x) for x in cell.split(",")) for cell in line.split(" ")]
            for line in lines[:25]]
    _, row, col, visible = lines[25].split()
    return rows, (int(row), int(col), visible == "1")


def is_background(byte: int, fg: int, bg: int, depth: str) -> bool:
    c = expected_cell(byte, fg, bg, depth)
    return (byte in BLANKS or c.ch == " ") and not c.reverse and c.bg in (None, 0)


def mismatches(shown, model, depth: str, rows=range(1, 26), exited: bool = False):
    """The cells of `shown` that differ from `model` ((row, col, shown,
    expected)); after the program ended, cells of plain black may have been
    left out."""
    out = []
    for r in rows:
        for c in range(1, 81):
            byte, fg, bg = model[r - 1][c - 1]
            want = expected_cell(byte, fg, bg, depth)
            got = shown[r - 1][c - 1]
            if exited and is_background(byte, fg, bg, depth):
                if got.ch in (" ", want.ch) and got.bg in (None, 0) and not got.reverse:
                    continue
            if got != want:
                out.append((r, c, got, want))
    return out


class TerminalE2E(unittest.TestCase):
    def setUp(self):
        self.assertTrue(FIXTURE and os.access(FIXTURE, os.X_OK), "no fixture program given")
        self.dir = tempfile.mkdtemp(prefix="terminal-e2e-")
        self.dump = os.path.join(self.dir, "model")
        self.files = {k: os.path.join(self.dir, k) for k in ("status", "before", "after", "stderr")}

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    # ---- helpers ----
    def start(self, env=None, wrap=False, term=None, width=80, height=25) -> Tmux:
        """The fixture in a fresh tmux; with `wrap`, inside a shell that
        records its exit status and `stty -g` before and after it."""
        command = [FIXTURE]
        if wrap:
            command = ["/bin/sh", "-c", 'exec "$@" 2>%s' % self.files["stderr"], "sh", FIXTURE]
            command = harness.wrapped(command, self.files["status"], self.files["before"],
                                      self.files["after"])
        full_env = {"E2E_DUMP": self.dump}
        full_env.update(env or {})
        t = Tmux(command, env=full_env, term=term, width=width, height=height)
        self.addCleanup(t.close)
        t.wait_for(">", row=PROMPT_ROW)
        self.wait_dump()
        return t

    def wait_dump(self):
        deadline = time.monotonic() + DEADLINE
        while not os.path.exists(self.dump):
            self.assertLess(time.monotonic(), deadline, "the fixture wrote no screen model")
            time.sleep(harness.POLL)

    def answer(self, t: Tmux, text: str, wait: bool = True):
        """Type an answer and Enter; wait for its echo."""
        t.send_text(text)
        t.send_keys("Enter")
        if wait:
            return t.wait_for("= [%s]" % text, row=ECHO_ROW)
        return None

    def fixture_pid(self, t: Tmux) -> int:
        """The fixture's process: the pane's command, or its child in a wrapper."""
        pid = t.pid()
        for _ in range(3):
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                if os.path.basename(f.read().split(b"\0")[0]) == NAME.encode():
                    return pid
            kids = harness.children(pid)
            self.assertTrue(kids, "the fixture is not running")
            pid = kids[0]
        self.fail("the fixture is not running")

    def wait_status(self) -> int:
        path = self.files["status"]
        deadline = time.monotonic() + DEADLINE
        while True:
            if os.path.exists(path):
                with open(path) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            self.assertLess(time.monotonic(), deadline, "the program did not end")
            time.sleep(harness.POLL)

    def assert_modes_restored(self):
        with open(self.files["before"]) as f:
            before = f.read().strip()
        with open(self.files["after"]) as f:
            after = f.read().strip()
        self.assertTrue(before)
        self.assertEqual(after, before, "the terminal's modes were not restored")

    def assert_shows_model(self, t: Tmux, depth="sixteen", rows=range(1, 26)):
        model, cursor = read_model(self.dump)
        bad = mismatches(t.cells(), model, depth, rows)
        self.assertFalse(bad, "cells differ from the model (row, col, shown, expected):\n%s\n%s"
                         % ("\n".join(map(str, bad[:8])), t.screen()))
        return model, cursor

    def assert_last_screen_stays(self, t: Tmux, depth="sixteen"):
        """After the program ended, its last screen is on the normal screen
        with the shell's line below it."""
        model, _ = read_model(self.dump)
        lines = t.capture(history=True)
        cells = t.cells(history=True)
        end = next(i for i, line in enumerate(lines) if line.startswith("exit "))
        last = max(r for r in range(1, 26)
                   if not all(is_background(*model[r - 1][c], depth) for c in range(80)))
        shown = cells[end - last:end]
        bad = mismatches(shown, model, depth, range(1, last + 1), exited=True)
        self.assertFalse(bad, "the last screen differs from the model:\n%s\n%s"
                         % ("\n".join(map(str, bad[:8])), "\n".join(lines[-30:])))
        after = cells[end]
        self.assertTrue(all(c.fg is None and c.bg is None and not c.reverse for c in after),
                        "the line after the last screen is not in the terminal's own colours")

    def key_codes(self, t: Tmux):
        """The key log of the fixture's keys mode, as a list of key texts."""
        rows = t.capture()
        text = "".join(r for r in rows[:PROMPT_ROW - 1])
        return text.split("keys:", 1)[1].split()

    # ---- not starting ----
    def test_NotATerminal(self):
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        cases = [("stdin from /dev/null", dict(stdin=subprocess.DEVNULL, stdout=slave)),
                 ("stdout to a pipe", dict(stdin=slave, stdout=subprocess.PIPE))]
        before = termios.tcgetattr(slave)
        for what, streams in cases:
            with self.subTest(what):
                done = subprocess.run([FIXTURE], stderr=subprocess.PIPE, timeout=DEADLINE,
                                      **streams)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr, b"terminal_fixture: needs a terminal\n")
                if done.stdout is not None:
                    self.assertEqual(done.stdout, b"")
        self.assertEqual(termios.tcgetattr(slave), before)
        os.close(slave)
        self.assertEqual(self.drain(master), b"", "the terminal was written to")

    def refused(self, term: str, extra=None) -> bytes:
        """Runs the fixture on a pseudo-terminal with TERM=`term` (and the
        settings `extra`), which must refuse it with status 1 and leave the
        terminal untouched; its stderr."""
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        before = termios.tcgetattr(slave)
        env = harness.clean_environment(dict({"TERM": term}, **(extra or {})))
        done = subprocess.run([FIXTURE], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                              env=env, timeout=DEADLINE)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(termios.tcgetattr(slave), before)
        os.close(slave)
        self.assertEqual(self.drain(master), b"", "the terminal was written to")
        return done.stderr

    def test_UnknownTerminalType(self):
        self.assertIn(b"no-such-terminal", self.refused("no-such-terminal"))

    def test_TerminalThatCannotPlaceTheCursor(self):
        self.assertEqual(self.refused("dumb"),
                         b'terminal_fixture: the terminal type "dumb" cannot place the cursor\n')

    def test_SizeBeyondWhatCanBeDrawnIsTheSizeNotTheType(self):
        for name, value in (("COLUMNS", "100000"), ("LINES", "2147483647"), ("COLUMNS", "0x8000")):
            with self.subTest(setting=name + "=" + value):
                self.assertEqual(self.refused(harness.terminal_type(), {name: value}),
                                 ("terminal_fixture: the terminal size is wrong: %s=%s (at most 32767)\n"
                                  % (name, value)).encode())

    @staticmethod
    def drain(fd: int, quiet: float = 0.2) -> bytes:
        """What a pseudo-terminal's other side has written, until it is
        quiet or gone."""
        out = b""
        while select.select([fd], [], [], quiet)[0]:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        return out

    # ---- drawing ----
    def test_TitleScreenGlyphsAndColours(self):
        t = self.start()
        t.wait_for("V I I T E N U M E R O")
        self.assert_shows_model(t)
        rows = t.capture()
        self.assertIn("┌", rows[1])  # the box, drawn as box drawing
        self.assertIn("─", rows[1])
        # the cursor where the model has it: in the answer field, shown
        self.answer(t, "abc")
        _, cursor = self.assert_shows_model(t)
        self.assertEqual(t.pane("#{cursor_y} #{cursor_x} #{cursor_flag}"),
                         "%d %d 1" % (cursor[0] - 1, cursor[1] - 1))

    def test_EveryGlyph(self):
        t = self.start()
        self.answer(t, "glyphs")
        model, _ = self.assert_shows_model(t)
        shown = t.capture()
        for n in range(8):
            want = "".join(" " if b in (7, 9, 10, 11, 12, 13, 28, 29, 30, 31) else glyph(b)
                           for b in range(32 * n, 32 * n + 32))
            self.assertEqual(shown[1 + n][:32], want, "bytes %d-%d" % (32 * n, 32 * n + 31))

    def colour_grid(self, env=None, term=None, depth="sixteen"):
        t = self.start(env=env, term=term)
        self.answer(t, "colours")
        self.assert_shows_model(t, depth)
        return t

    def test_ColoursOnSixteenColours(self):
        t = self.colour_grid()
        cells = t.cells()
        # 14 (yellow) on 1 (blue): bright yellow on blue; 17 is blinking blue
        self.assertEqual(cells[2 + 14 - 1][2 * 1], Cell("X", 11, 4))
        self.assertEqual(cells[18 - 1][2 * 0], Cell("X", 0, 0, blink=True))

    def test_ColoursOnEightColours(self):
        t = self.colour_grid(term="screen", depth="eight")
        cells = t.cells()
        self.assertEqual(cells[2 + 15 - 1][2 * 1], Cell("X", 7, 4, bold=True))

    def test_Monochrome(self):
        t = self.colour_grid(env={"NO_COLOR": "1"}, depth="monochrome")
        cells = t.cells()
        self.assertEqual(cells[2 + 0 - 1][2 * 7], Cell("X", reverse=True))   # 0 on 7
        self.assertEqual(cells[2 + 7 - 1][2 * 0], Cell("X"))                 # 7 on 0
        self.assertEqual(cells[2 + 14 - 1][2 * 1], Cell("X", bold=True))     # 14 on 1

    def test_NonUtf8Locale(self):
        t = self.start(env={"LANG": "C"})
        t.wait_for("V I I T E N U M E R O")
        rows = t.text()  # curses' line drawing, as it looks
        self.assertIn("┌───", rows[1])
        self.assertIn("│", rows[2])
        self.answer(t, "ä", wait=False)
        t.wait_for("= [a]", row=ECHO_ROW)  # typed as 132, shown as its plain stand-in

    def start_in_finnish_locale(self, charset: str) -> Tmux:
        """The fixture in a Finnish locale of `charset`, built here for the test."""
        if not os.path.isdir("/usr/share/i18n/locales") or not shutil.which("localedef"):
            self.skipTest("no locale sources to build a Finnish locale from")
        name = "fi_FI." + charset
        subprocess.run(["localedef", "-i", "fi_FI", "-f", charset, os.path.join(self.dir, name)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        t = self.start(env={"LOCPATH": self.dir, "LANG": name})
        t.wait_for("V I I T E N U M E R O")
        return t

    def test_Latin1LocaleTypedBytes(self):
        t = self.start_in_finnish_locale("ISO-8859-1")
        # x, ä and ö as a Latin-1 terminal sends them: each one byte.
        t.send_keys("-H", "78", "e4", "f6")
        t.send_keys("Enter")
        t.wait_for("= [xao]", row=ECHO_ROW)  # shown as their plain stand-ins

        def echoed():
            try:
                row = read_model(self.dump)[0][ECHO_ROW - 1]
            except (OSError, ValueError, IndexError):
                return False
            return [cell[0] for cell in row[3:6]] == [ord("x"), 132, 148]
        t.wait_until(echoed, "x, ä and ö as 120, 132 and 148 in the model")

    def test_LocaleDecimalCommaStaysOutOfNumbers(self):
        t = self.start_in_finnish_locale("UTF-8")
        self.answer(t, "n=2.5", wait=False)
        t.wait_for("= [ 2.5]", row=ECHO_ROW)
        self.answer(t, "n=1E-3", wait=False)
        t.wait_for("= [ .001]", row=ECHO_ROW)
        self.answer(t, "ä")  # and the characters are the locale's

    # ---- keys ----
    def test_TypedUtf8IsEchoed(self):
        t = self.start()
        self.answer(t, "Hyvää päivää ÅÖé")
        rows = t.capture()
        self.assertEqual(rows[ECHO_ROW - 1].rstrip(), "= [Hyvää päivää ÅÖé]")

    def test_KeysArriveAsKeyTexts(self):
        cases = [
            ("Up", "0/72"), ("Down", "0/80"), ("Left", "0/75"), ("Right", "0/77"),
            ("Home", "0/71"), ("End", "0/79"), ("PPage", "0/73"), ("NPage", "0/81"),
            ("IC", "0/82"), ("DC", "0/83"), ("F1", "0/59"), ("F10", "0/68"),
            ("F11", "0/133"), ("F12", "0/134"), ("S-F1", "0/84"), ("S-F10", "0/93"),
            ("S-F11", "0/135"), ("S-F12", "0/136"), ("C-F1", "0/94"), ("C-F12", "0/138"),
            ("M-F1", "0/104"), ("M-F12", "0/140"), ("BTab", "0/15"), ("Enter", "13"),
            ("C-j", "10"), ("BSpace", "8"), ("C-h", "8"), ("Tab", "9"), ("Escape", "27"),
            ("C-a", "1"), ("C-c", "3"), ("C-s", "19"), ("C-q", "17"), ("C-z", "26"),
            ("C-v", "22"), ("C-o", "15"), ("C-d", "4"),
            # The numeric keypad, also where the terminal description lacks it.
            ("KPEnter", "13"), ("KP5", "53"), ("KP*", "42"), ("KP-", "45"),
        ]
        t = self.start()
        self.answer(t, "keys", wait=False)
        t.wait_for("keys:", row=1)
        for key, _ in cases:
            t.send_keys(key)
        t.send_text("äÖ§")
        expected = [codes for _, codes in cases] + ["132", "153", "21"]
        t.wait_until(lambda: len(self.key_codes(t)) >= len(expected), "every key")
        self.assertEqual(self.key_codes(t), expected)

    def test_EscIsPrompt(self):
        t = self.start()
        self.answer(t, "keys", wait=False)
        t.wait_for("keys:", row=1)
        times = []
        for n in range(3):
            started = time.monotonic()
            t.send_keys("Escape")
            t.wait_until(lambda: self.key_codes(t).count("27") > n, "Esc")
            times.append(time.monotonic() - started)
        print("Esc reached the program in %.0f ms at best" % (min(times) * 1000))
        # curses' own delay would be a second; ours is about 50 ms.
        self.assertLess(min(times), 0.6)

    def test_PastedTextArrivesInOrder(self):
        t = self.start()
        text = "".join("%03d ä€Ö;" % n for n in range(7))
        t.send_text(text)
        t.send_keys("Enter")
        t.wait_for("= [", row=ECHO_ROW)
        self.assertEqual(t.capture()[ECHO_ROW - 1].rstrip(), "= [%s]" % text.replace("€", ""))

    def test_UnknownKeySequencesAreDropped(self):
        # vt100 knows none of these keys; each sequence arrives in one piece.
        t = self.start(term="vt100")
        self.answer(t, "keys", wait=False)
        t.wait_for("keys:", row=1)
        for sequence in (b"\x1b[1~", b"\x1b[1;5H", b"\x1bOZ"):
            t.send_keys("-H", *("%02x" % b for b in sequence))
        t.send_text("x")
        t.send_keys("Escape")  # a lone Esc is still Esc
        t.wait_until(lambda: "27" in self.key_codes(t), "Esc")
        self.assertEqual(self.key_codes(t), ["120", "27"])

    # ---- endings ----
    def test_LastScreenStaysAndModesAreRestored(self):
        t = self.start(wrap=True)
        self.answer(t, "abc")
        stty_running = t.stty()
        t.send_text("quit")
        t.send_keys("Enter")
        self.assertEqual(self.wait_status(), 0)
        t.wait_for("exit 0")
        self.assert_modes_restored()
        with open(self.files["before"]) as f:
            self.assertNotEqual(stty_running, f.read().strip(), "the program kept the shell's modes")
        self.assert_last_screen_stays(t)
        rows = t.capture()
        exit_row = next(i for i, r in enumerate(rows) if r.startswith("exit "))
        self.assertIn("= [quit]", rows[exit_row - 1])
        self.assertIn("V I I T E N U M E R O", "\n".join(rows[:exit_row]))

    def test_KeyboardBreakWaitsForAKey(self):
        t = self.start(wrap=True)
        t.send_text("12")
        t.send_keys("C-\\")
        t.wait_for("Hit any key to return to system")
        t.wait_for("*Break*")
        time.sleep(0.3)  # a moment in which it must not end by itself
        self.assertFalse(os.path.exists(self.files["status"]), "it ended without a key")
        t.send_keys("x")
        self.assertEqual(self.wait_status(), 0)
        self.assert_modes_restored()
        rows = t.capture()
        self.assertTrue(any("*Break*" in r for r in rows))
        self.assertTrue(any("Hit any key to return to system" in r for r in rows))

    def test_SignalsFromOutsideEndAsThatSignal(self):
        # Every signal whose default ends a process: the last screen stays as
        # it was, with nothing added (after a hang-up nothing is printed), the
        # modes are restored and the program dies of that signal.
        cases = [(signal.SIGTERM, True), (signal.SIGINT, True), (signal.SIGHUP, False),
                 (signal.SIGUSR1, True), (signal.SIGUSR2, True), (signal.SIGALRM, True),
                 (signal.SIGVTALRM, True), (signal.SIGPROF, True), (signal.SIGXCPU, True)]
        for sig, printed in cases:
            with self.subTest(signal=sig.name):
                for f in list(self.files.values()) + [self.dump]:
                    if os.path.exists(f):
                        os.unlink(f)
                t = self.start(wrap=True)
                os.kill(self.fixture_pid(t), sig)
                self.assertEqual(self.wait_status(), 128 + sig)
                self.assert_modes_restored()
                t.wait_for("exit %d" % (128 + sig), history=True)
                rows = t.text(history=True)
                self.assertFalse(any("*Break*" in r or "Hit any key" in r for r in rows), t.screen())
                if printed:
                    self.assert_last_screen_stays(t)
                else:
                    self.assertFalse(any("V I I T E N U M E R O" in r for r in rows), t.screen())
                t.close()

    def test_HangupEndsTheProgram(self):
        t = self.start()
        pid = self.fixture_pid(t)
        t.close()  # the window is gone: the pane's terminal hangs up
        deadline = time.monotonic() + DEADLINE
        while harness.alive(pid):
            self.assertLess(time.monotonic(), deadline, "it did not end after the hang-up")
            time.sleep(harness.POLL)

    def test_GoneTerminalEndsTheProgram(self):
        # A terminal that is not the program's controlling one sends no
        # SIGHUP when it goes: the reads failing must end the program.
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = harness.clean_environment({"TERM": harness.terminal_type()})
        proc = subprocess.Popen([FIXTURE], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                                env=env, start_new_session=True)
        os.close(slave)
        seen = b""
        deadline = time.monotonic() + DEADLINE
        while b"E R O" not in seen:  # the title is drawn: it waits at its prompt
            self.assertLess(time.monotonic(), deadline, "no title screen")
            seen += self.drain(master, 0.05)
        self.drain(master)
        os.close(master)
        try:
            self.assertEqual(proc.wait(timeout=DEADLINE), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

    def test_UncaughtExceptionRestoresAndReports(self):
        t = self.start(wrap=True)
        self.answer(t, "throw", wait=False)
        self.assertEqual(self.wait_status(), 70)
        self.assert_modes_restored()
        with open(self.files["stderr"]) as f:
            self.assertEqual(f.read(), "terminal_fixture: thrown on request\n")
        t.wait_for("V I I T E N U M E R O")  # the last screen stays

    def test_CrashRestoresTheModes(self):
        t = self.start(wrap=True)
        self.answer(t, "abort", wait=False)
        self.assertEqual(self.wait_status(), 128 + signal.SIGABRT)
        self.assert_modes_restored()

    def test_SmallWindowShowsANotice(self):
        t = self.start()
        t.resize(60, 20)
        t.wait_for("Ikkuna on liian pieni")
        # broken between words, not inside "60 x 20"
        self.assertEqual([r.rstrip() for r in t.capture()[:3]],
                         ["Ikkuna on liian pieni: tarvitaan 80 x 25 merkkiä, nyt", "60 x 20.", ""])
        self.assertFalse(any("V I I T E N U M E R O" in r for r in t.capture()))
        # Typed while the notice hides the prompt: read, and dropped.
        pid = self.fixture_pid(t)
        before = harness.bytes_read(pid)
        t.send_text("abc")
        t.send_keys("Enter")
        t.wait_until(lambda: harness.bytes_read(pid) >= before + 4, "the keys read")
        t.resize(80, 25)
        t.wait_for("V I I T E N U M E R O")
        self.assert_shows_model(t)
        rows = t.capture()
        self.assertNotIn("abc", rows[PROMPT_ROW - 1] + rows[ECHO_ROW - 1])
        self.answer(t, "def")  # the prompt takes keys again

    def test_LongOutput(self):
        t = self.start()
        started = time.monotonic()
        self.answer(t, "long", wait=False)
        t.wait_for("= [long]", row=ECHO_ROW, timeout=60)
        print("32000 lines on the screen in %.2f s" % (time.monotonic() - started))
        self.assertEqual(t.capture()[PROMPT_ROW - 2].rstrip(), "line 31999")
        self.assert_shows_model(t)

    def test_IdleAtAPrompt(self):
        t = self.start()
        pid = self.fixture_pid(t)
        before, started = harness.cpu_seconds(pid), time.monotonic()
        time.sleep(5)  # the measurement itself
        used = (harness.cpu_seconds(pid) - before) / (time.monotonic() - started)
        print("idle at a prompt: %.2f %% of a core" % (used * 100))
        self.assertLess(used, 0.20)  # a sanity bound: it catches a busy loop, not timing


if __name__ == "__main__":
    unittest.main(verbosity=2)
