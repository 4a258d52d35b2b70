"""The tools of the fault cases (faults_e2e.py): a printer on a FIFO read
at a printer's pace, storms of window resizes, a machine under heavy load,
a terminal that goes away under the relay (pty_relay.py), and the looks
into /proc that tell what a program does meanwhile. Standard library only.
"""

import fcntl
import json
import os
import re
import signal
import struct
import sys
import termios
import threading
import time

import harness
from harness import DEADLINE, QUIT, Tmux, form, references

RELAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pty_relay.py")
# The programs carry the sanitizers, whose shadow memory leaves their size
# meaningless.
SANITIZED = os.environ.get("E2E_SANITIZED") == "1"
NOTICE = "Ikkuna on liian pieni"
FORM_SIZE = len(form(b"10003"))  # a form of a five-digit reference


def forms(refs) -> bytes:
    return b"".join(form(r) for r in refs)


def long_references(count: int) -> list:
    """`count` 20-digit references: a list file of 22 bytes a line."""
    return [r.encode() for r in references(10 ** 18, 10 ** 18 + count - 1)]


def trimmed(rows: list) -> list:
    """The rows from the first to the last that is not empty."""
    rows = list(rows)
    while rows and not rows[-1]:
        rows.pop()
    while rows and not rows[0]:
        rows.pop(0)
    return rows


def process_state(pid: int) -> str:
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def session_members(sid: int) -> list:
    """The processes of session `sid` (a program and the jobs it started)."""
    out = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) == sid and fields[0] != "Z":
                out.append(int(name))
    return out


def proc_value(pid: int, name: str, field: str) -> int:
    """A number from /proc/PID/`name`: the one after "`field`:"."""
    with open("/proc/%d/%s" % (pid, name)) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s in /proc/%d/%s" % (field, pid, name))


def hangup_pending(pid: int) -> bool:
    """SIGHUP waits to be delivered to the stopped `pid` (or it is gone)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
    except OSError:
        return True
    pending = int(fields.get("SigPnd", "0"), 16) | int(fields.get("ShdPnd", "0"), 16)
    return bool(pending & (1 << (signal.SIGHUP - 1)))


def resume(pid: int, after_hangup: bool = False):
    """SIGCONT to `pid`, should it still be there; with `after_hangup`, only
    once the hang-up is pending on it (the relay tells the stopped program,
    so the program cannot end its work first), for at most DEADLINE."""
    deadline = time.monotonic() + DEADLINE
    while after_hangup and not hangup_pending(pid) and time.monotonic() < deadline:
        time.sleep(harness.POLL)
    try:
        os.kill(pid, signal.SIGCONT)
    except ProcessLookupError:
        pass


def waiting_bytes(fd: int) -> int:
    return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4), sys.byteorder)


_CONTROLS = re.compile(r"\x1b(\[[0-9;?>=]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()*+].|[=>78cDEHM])"
                       r"|[\x00-\x1f\x7f]")


def printed(output: str) -> str:
    """What of a terminal output shows as text: escape sequences and
    control characters taken out."""
    return _CONTROLS.sub("", output)


class PacedPrinter:
    """A printer on a FIFO: a thread of the test reads it at `rate` bytes a
    second (None: as fast as it takes them) onto the paper. The pipe holds
    one page, a printer's small buffer, so the program cannot run far ahead
    of the paper."""

    PIPE = 4096
    TICK = 0.02

    def __init__(self, path: str, rate=5000):
        os.mkfifo(path)
        self.path = path
        self._rate = rate
        self._lock = threading.Lock()
        self._paper = bytearray()
        self._paused = False
        self._cut = None
        self._fd = -1
        self._done = threading.Event()
        self.come_back()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def come_back(self):
        """The reader opens the FIFO (again)."""
        fd = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        fcntl.fcntl(fd, fcntl.F_SETPIPE_SZ, self.PIPE)
        with self._lock:
            self._fd, self._cut = fd, None

    def go_away_at(self, size: int):
        """The reader closes the FIFO once the paper holds `size` bytes:
        what the pipe still held is lost, and writing fails."""
        with self._lock:
            self._cut = size

    def pause(self):
        with self._lock:
            self._paused = True

    def resume(self, rate="same"):
        with self._lock:
            self._paused = False
            if rate != "same":
                self._rate = rate

    @property
    def paper(self) -> bytes:
        with self._lock:
            return bytes(self._paper)

    def pending(self) -> int:
        """The bytes written to the pipe and not yet on the paper."""
        with self._lock:
            return waiting_bytes(self._fd) if self._fd >= 0 else 0

    def close(self):
        self._done.set()
        self._thread.join()
        if self._fd >= 0:
            os.close(self._fd)

    def _run(self):
        budget, last = 0.0, time.monotonic()
        while not self._done.is_set():
            now = time.monotonic()
            with self._lock:
                rate = self._rate
                if rate:  # at most two ticks' worth after a pause or an idle pipe
                    budget = min(budget + rate * (now - last), 2 * rate * self.TICK)
                last = now
                n = int(budget) if rate else 65536
                if self._cut is not None:
                    n = min(n, self._cut - len(self._paper))
                chunk = b""
                if self._fd >= 0 and not self._paused and n > 0:
                    try:
                        chunk = os.read(self._fd, n)
                    except BlockingIOError:
                        pass
                self._paper += chunk
                budget -= len(chunk)
                if self._cut is not None and len(self._paper) >= self._cut and self._fd >= 0:
                    os.close(self._fd)
                    self._fd = -1
            if rate or not chunk:
                time.sleep(self.TICK if rate else self.TICK / 4)


class ResizeStorm(threading.Thread):
    """Resizes of the tmux window at `rate` a second for `seconds`, through
    one control client, cycling through sizes too small for the screen
    (the notice) and larger ones, ending at 80 x 25. tmux crops, reflows
    and scrolls what it shows at once but passes only a few resizes a
    second on to the program, so the program `pid` also gets a SIGWINCH
    with each."""

    SIZES = ((60, 20), (100, 30), (80, 25), (79, 24), (120, 40), (80, 25))

    def __init__(self, t: Tmux, pid: int, seconds: float = 2.0, rate: int = 100):
        super().__init__(daemon=True)
        self.t, self.pid, self.seconds, self.rate = t, pid, seconds, rate
        self.count = 0

    def run(self):
        client = self.t.control_client()
        try:
            start = time.monotonic()
            while time.monotonic() - start < self.seconds:
                width, height = self.SIZES[self.count % len(self.SIZES)]
                client.stdin.write(b"resize-window -t e2e -x %d -y %d\n" % (width, height))
                client.stdin.flush()
                try:
                    os.kill(self.pid, signal.SIGWINCH)
                except ProcessLookupError:
                    pass  # a run that has ended
                self.count += 1
                time.sleep(max(0.0, start + self.count / self.rate - time.monotonic()))
            client.stdin.write(b"resize-window -t e2e -x 80 -y 25\n")
            client.stdin.close()
            client.wait(timeout=DEADLINE)
        finally:
            if client.poll() is None:
                client.kill()
                client.wait()


class Throttle(threading.Thread):
    """A machine under heavy load: the process runs a `share` of each 20 ms
    and is stopped (SIGSTOP) the rest, until stop()."""

    SLICE = 0.02

    def __init__(self, pid: int, share: float = 0.025):
        super().__init__(daemon=True)
        self.pid, self.share = pid, share
        self._done = threading.Event()

    def run(self):
        try:
            while not self._done.is_set():
                os.kill(self.pid, signal.SIGCONT)
                time.sleep(self.SLICE * self.share)
                os.kill(self.pid, signal.SIGSTOP)
                self._done.wait(self.SLICE * (1 - self.share))
            os.kill(self.pid, signal.SIGCONT)
        except ProcessLookupError:
            pass

    def stop(self):
        self._done.set()
        self.join()


class FaultTest(harness.WrappedProgramTest):
    """What the fault cases of both programs share; `program` is the
    program under test."""

    program = ""

    def program_pid(self, t: Tmux) -> int:
        """The program's process, the child of the pane's command (the
        wrapping shell or the relay)."""
        kids = []
        t.wait_until(lambda: kids.extend(harness.children(t.pid())) or kids, "the program to start")
        return kids[0]

    def typed_ahead(self, pid: int) -> int:
        """The bytes in the keyboard buffer of the program `pid`'s terminal,
        not yet read."""
        fd = os.open("/proc/%d/fd/0" % pid, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return waiting_bytes(fd)
        finally:
            os.close(fd)

    def printer(self, rate=5000) -> PacedPrinter:
        p = PacedPrinter(os.path.join(self.dir, "printer"), rate)
        self.addCleanup(p.close)
        return p

    # 100 KB of a typical paste gone wrong: digits, letters, blanks, a
    # character outside code page 437 (the euro sign), no line end.
    PASTE = ("3900 1234 5678 äÄöÖåÅ € abcdefghijklmnopqrstuvwxyz " * 2000).encode()[:102400].decode(
        errors="ignore")

    def paste_at_a_prompt(self, t: Tmux, pid: int, quit_row: int):
        """The paste into the first question's line editor, and Esc: the
        quit question on `quit_row` after the whole paste is taken."""
        t.paste(self.PASTE)
        t.send_keys("Escape")
        t.wait_for(QUIT, row=quit_row)
        self.assert_memory_bounded(pid)

    def paste_at_the_line_reading(self, t: Tmux, pid: int, row: int):
        """The paste into the plain line reading of "Paina Enter" on `row`,
        and Esc, which erases what was typed; the reading goes on."""
        t.paste(self.PASTE)
        t.wait_until(lambda: "3900 1234" in t.capture()[row - 1], "the paste echoed")
        t.send_keys("Escape")
        t.wait_until(lambda: t.capture()[row - 1].rstrip().endswith("Paina Enter"), "the paste erased")
        self.assert_memory_bounded(pid)

    def assert_memory_bounded(self, pid: int):
        peak = proc_value(pid, "status", "VmHWM")  # kB
        print("peak resident set after the paste: %d kB" % peak)
        if not SANITIZED:
            self.assertLess(peak, 16 * 1024, "the paste took too much memory")

    def assert_last_screen(self, t: Tmux, expected: list):
        """The program's last screen ends the normal screen above the
        shell's line. Where the window was resized while the program ran,
        tmux keeps pieces of the alternate screen in the history above it
        and takes blank rows at the edges, so the screen is compared from
        its first to its last row that is not empty."""
        want = trimmed(expected)
        self.maxDiff = None
        self.assertEqual(trimmed(self.before_exit_line(t))[-len(want):], want)

    def storm(self, t: Tmux, pid: int, seconds: float, screen: list):
        """A resize storm of `seconds` on the program `pid` showing `screen`
        (its cells); the screen must be whole after it. Then the window is
        made too small, which must bring the notice, and large again; and
        once more while the program gets no processor (stopped), so that it
        sees only that the size changed and changed back while tmux cut off
        what did not fit: the screen must be whole again."""
        storm = ResizeStorm(t, pid, seconds)
        storm.start()
        storm.join()
        self.assertGreaterEqual(storm.count, int(seconds * storm.rate / 2), "no storm")
        t.wait_until(lambda: t.cells() == screen, "the screen whole after the storm")
        t.resize(60, 20)
        t.wait_for(NOTICE, row=1)
        t.resize(80, 25)
        t.wait_until(lambda: t.cells() == screen, "the screen whole after the notice")
        os.kill(pid, signal.SIGSTOP)
        try:
            for width, height in ((60, 20), (80, 25)):
                t.resize(width, height)
                t.wait_until(lambda: self.terminal_size(t) == (width, height),
                             "the terminal at %d x %d" % (width, height))
        finally:
            os.kill(pid, signal.SIGCONT)
        t.wait_until(lambda: t.cells() == screen, "the screen whole again")

    def terminal_size(self, t: Tmux):
        fd = os.open(t.tty(), os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            rows, cols = struct.unpack("HHHH", fcntl.ioctl(fd, termios.TIOCGWINSZ, b"\0" * 8))[:2]
        finally:
            os.close(fd)
        return cols, rows

    # ---- the terminal going away ----
    def hang_up_at(self, reach, env=None, attempts=1):
        """For each way a terminal goes away: the program in tmux under the
        relay, brought by `reach(t)` to a wait (or into its output), then
        the tmux server killed. The program must end within a second,
        leave no process behind, not die of a crash, and print nothing
        after the hang-up. `reach` may return what to do right after the
        kill. With `attempts`, a program that ended by itself before the
        hang-up (a run that could not be caught under way) is tried again."""
        for mode in ("hup", "close"):
            with self.subTest(mode=mode):
                for attempt in range(attempts):
                    r = self.hang_up_once(mode, reach, env, attempt)
                    if r["seconds"] is not None:
                        break
                self.assertIsNotNone(r["seconds"], "it ended before the hang-up")
                print("%s: ended %.3f s after the hang-up, status %d" % (mode, r["seconds"], r["status"]))
                self.assertFalse(r["killed"], "the program did not end after the hang-up")
                self.assertNotIn(r["status"], (128 + signal.SIGSEGV, 128 + signal.SIGABRT,
                                               128 + signal.SIGBUS, 128 + signal.SIGKILL))
                if mode == "hup":
                    self.assertEqual(r["status"], 128 + signal.SIGHUP)
                else:  # the SIGHUP, or failed reads that beat it
                    self.assertIn(r["status"], (0, 128 + signal.SIGHUP))
                self.assertLess(r["seconds"], 1.0, "it took too long to end")
                self.assertFalse(harness.alive(r["pid"]))
                self.assertEqual(session_members(r["pid"]), [], "processes were left behind")
                self.assertEqual(printed(r["after"]), "", "printed after the hang-up")

    def hang_up_once(self, mode: str, reach, env, attempt: int) -> dict:
        """One program under the relay in `mode`, reached and hung up: the
        relay's result."""
        result = os.path.join(self.dir, ".result-%s-%d" % (mode, attempt))
        t = Tmux([sys.executable, RELAY, result, mode, "--", self.program], env=env, cwd=self.dir)
        self.addCleanup(t.close)
        after_kill = reach(t) or (lambda: None)
        t.close()  # the window is gone
        after_kill()
        deadline = time.monotonic() + DEADLINE
        while not os.path.exists(result):
            self.assertLess(time.monotonic(), deadline, "the relay wrote no result")
            time.sleep(harness.POLL)
        with open(result) as f:
            return json.load(f)

    def stopped_inside(self, t: Tmux, pid: int, *keys: str):
        """Types `keys`, the answer that starts a run, while the program is
        stopped, and lets it go on only until it has read them: it is
        stopped again at the start of the run (on a busy machine a program
        may wait that long for a processor). SIGCONT goes on."""
        os.kill(pid, signal.SIGSTOP)
        read = proc_value(pid, "io", "rchar")
        for key in keys:
            t.send_keys(key)
        t.wait_until(lambda: self.typed_ahead(pid) >= len(keys), "the answer in the keyboard buffer")
        deadline = time.monotonic() + DEADLINE
        os.kill(pid, signal.SIGCONT)
        try:
            try:
                while proc_value(pid, "io", "rchar") < read + len(keys):  # looked at without a pause
                    self.assertLess(time.monotonic(), deadline, "the answer was not read")
            finally:
                os.kill(pid, signal.SIGSTOP)
        except ProcessLookupError:
            pass  # it ended first: the caller sees an attempt that could not be caught
