"""Drives a program in a real terminal: a private tmux server at 80 x 25.

    with Tmux([program]) as t:
        t.wait_for("V I I T E N U M E R O", row=3)
        t.send_text("1000")
        t.send_keys("Enter")
        rows = t.capture()             # the rows as text
        cells = t.cells()              # the rows as Cells, with colours
        status = t.wait_exit()

Every wait has a deadline and fails with the screen it last saw; nothing
sleeps blindly. Each Tmux has its own server (tmux -L <unique name>), killed
when it is closed. Standard library only.
"""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest
import uuid
from dataclasses import dataclass
from typing import Callable, List, Optional

WIDTH, HEIGHT = 80, 25
DEADLINE = 15.0  # seconds; generous for a loaded two-core machine
POLL = 0.02
QUIT = "Lopetetaanko (k/e) ?"  # the quit question both programs ask at their start


def terminal_type() -> str:
    """The 256-colour terminal type that tmux panes get: whichever exists."""
    for name in ("tmux-256color", "screen-256color"):
        if subprocess.run(["infocmp", name], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            return name
    raise RuntimeError("neither tmux-256color nor screen-256color terminfo is installed")


def clean_environment(extra: Optional[dict] = None) -> dict:
    """The environment for a pane: this one without anything that changes how
    a terminal program looks (locale, colour and key settings, an outer tmux),
    with LANG=C.UTF-8, then `extra` (a value of None removes the variable)."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LC_", "TMUX")) and k not in (
               "LANG", "LANGUAGE", "TERM", "NO_COLOR", "ESCDELAY", "COLUMNS", "LINES")}
    env["LANG"] = "C.UTF-8"
    for k, v in (extra or {}).items():
        if v is None:
            env.pop(k, None)
        else:
            env[k] = v
    return env


@dataclass(frozen=True)
class Cell:
    """One captured cell. fg and bg are colour numbers as tmux reports them
    (0-7, 8-15 for the bright ones, 16-255 from the 256-colour palette), None
    for the terminal's default."""
    ch: str = " "
    fg: Optional[int] = None
    bg: Optional[int] = None
    bold: bool = False
    dim: bool = False
    blink: bool = False
    reverse: bool = False


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
_OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|\][^\x07]*\x07|[()][0-9A-Za-z])")


def _apply_sgr(style: dict, params: str) -> None:
    codes = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            style.update(fg=None, bg=None, bold=False, dim=False, blink=False, reverse=False)
        elif c == 1:
            style["bold"] = True
        elif c == 2:
            style["dim"] = True
        elif c == 22:
            style["bold"] = style["dim"] = False
        elif c == 5:
            style["blink"] = True
        elif c == 25:
            style["blink"] = False
        elif c == 7:
            style["reverse"] = True
        elif c == 27:
            style["reverse"] = False
        elif 30 <= c <= 37:
            style["fg"] = c - 30
        elif 90 <= c <= 97:
            style["fg"] = c - 90 + 8
        elif c == 39:
            style["fg"] = None
        elif 40 <= c <= 47:
            style["bg"] = c - 40
        elif 100 <= c <= 107:
            style["bg"] = c - 100 + 8
        elif c == 49:
            style["bg"] = None
        elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            style["fg" if c == 38 else "bg"] = codes[i + 2]
            i += 2
        elif c in (38, 48) and i + 4 < len(codes) and codes[i + 1] == 2:
            style["fg" if c == 38 else "bg"] = tuple(codes[i + 2:i + 5])
            i += 4
        i += 1


# The terminal's line-drawing set (shifted out with SO, back with SI) as
# Unicode, as curses uses it where the locale is not UTF-8.
LINE_DRAWING = dict(zip("`afgjklmnqtuvwxyz{|}~0,+.-h",
                        "◆▒°±┘┐┌└┼─├┤┴┬│≤≥π≠£·█←→↓↑▒"))


def parse_cells(captured: str, width: int = WIDTH) -> List[List[Cell]]:
    """Rows of Cells from `capture-pane -p -e -N` output. tmux carries the
    attributes on from one row to the next, and so does this; line drawing
    comes out as the box-drawing characters it shows."""
    style = dict(fg=None, bg=None, bold=False, dim=False, blink=False, reverse=False)
    rows = []
    line_drawing = False
    for line in captured.split("\n"):
        row: List[Cell] = []
        pos = 0
        while pos < len(line):
            if line[pos] in "\x0e\x0f":
                line_drawing = line[pos] == "\x0e"
                pos += 1
                continue
            m = _SGR.match(line, pos)
            if m:
                _apply_sgr(style, m.group(1))
                pos = m.end()
                continue
            m = _OTHER_ESCAPE.match(line, pos)
            if m:
                pos = m.end()
                continue
            ch = line[pos]
            row.append(Cell(LINE_DRAWING.get(ch, ch) if line_drawing else ch, **style))
            pos += 1
        while len(row) < width:
            row.append(Cell())
        rows.append(row)
    if rows and captured.endswith("\n"):
        rows.pop()
    return rows


class Tmux:
    """A program as the command of the only pane of a fresh tmux server."""

    def __init__(self, command: List[str], env: Optional[dict] = None,
                 width: int = WIDTH, height: int = HEIGHT,
                 term: Optional[str] = None, cwd: Optional[str] = None):
        self.socket = "e2e-%d-%s" % (os.getpid(), uuid.uuid4().hex[:10])
        self.width, self.height = width, height
        self._dir = tempfile.mkdtemp(prefix="tmux-e2e-")
        conf = os.path.join(self._dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g default-terminal %s\n" % (term or terminal_type()))
            f.write("set -g status off\n")            # the pane is the whole window
            f.write("set -g remain-on-exit on\n")     # the last screen can be read
            f.write("set -g history-limit 2000\n")
            f.write("set -sg escape-time 0\n")
        self._base = ["tmux", "-L", self.socket, "-f", conf]
        self._env = clean_environment(env)
        self._socket_path = ""
        self._tmux("new-session", "-d", "-s", "e2e", "-x", str(width), "-y", str(height),
                   *(["-c", cwd] if cwd else []), "--", *command)
        self._socket_path = self._tmux("display-message", "-p", "#{socket_path}").strip()

    # ---- plumbing ----
    def _tmux(self, *args: str) -> str:
        done = subprocess.run(self._base + list(args), env=self._env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (" ".join(args), done.stderr.strip()))
        return done.stdout

    def close(self) -> None:
        subprocess.run(self._base + ["kill-server"], env=self._env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self._dir, ignore_errors=True)
        if self._socket_path:  # tmux leaves it behind
            try:
                os.unlink(self._socket_path)
            except FileNotFoundError:
                pass
            self._socket_path = ""

    def __enter__(self) -> "Tmux":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def pane(self, fmt: str) -> str:
        """A pane format, e.g. '#{pane_pid}'."""
        return self._tmux("display-message", "-p", "-t", "e2e", fmt).strip()

    # ---- input ----
    def send_keys(self, *keys: str) -> None:
        """tmux key names: Enter, Escape, Up, F1, S-F1, C-a, BSpace, BTab ..."""
        self._tmux("send-keys", "-t", "e2e", *keys)

    def send_text(self, text: str) -> None:
        """Text typed as it stands (UTF-8), in one write to the terminal."""
        if text.endswith(";"):  # else tmux reads the ";" as the end of its command
            text = text[:-1] + "\\;"
        self._tmux("send-keys", "-t", "e2e", "-l", "--", text)

    def paste(self, text: str) -> None:
        """`text` pasted into the pane as a terminal pastes it: one stream
        of typed bytes, of any length (send-keys takes only a few KB)."""
        path = os.path.join(self._dir, "paste")
        with open(path, "w") as f:
            f.write(text)
        self._tmux("load-buffer", "-b", "paste", path)
        self._tmux("paste-buffer", "-d", "-b", "paste", "-t", "e2e")

    def resize(self, width: int, height: int) -> None:
        self._tmux("resize-window", "-t", "e2e", "-x", str(width), "-y", str(height))

    def control_client(self) -> subprocess.Popen:
        """A client in control mode: tmux commands written to its stdin, one
        a line, each run without a process of its own (what it reports is
        dropped). Close its stdin to detach it."""
        return subprocess.Popen(self._base + ["-C", "attach-session", "-t", "e2e"], env=self._env,
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    # ---- output ----
    def capture(self, colours: bool = False, history: bool = False) -> List[str]:
        """The rows of the pane as text (with -e escape sequences when
        `colours`); with `history` the rows scrolled off above come first."""
        args = ["capture-pane", "-p", "-N", "-t", "e2e"]
        if colours:
            args.append("-e")
        if history:
            args += ["-S", "-"]
        out = self._tmux(*args)
        rows = out.split("\n")
        if out.endswith("\n"):
            rows.pop()
        return rows

    def cells(self, history: bool = False) -> List[List[Cell]]:
        args = ["capture-pane", "-p", "-N", "-e", "-t", "e2e"] + (["-S", "-"] if history else [])
        return parse_cells(self._tmux(*args), self.width)

    def text(self, history: bool = False) -> List[str]:
        """The rows as the text a person sees (line drawing as box drawing)."""
        return ["".join(c.ch for c in row).rstrip() for row in self.cells(history)]

    def screen(self) -> str:
        """The pane as text with row numbers, for failure messages."""
        return "\n".join("%2d|%s|" % (i + 1, r) for i, r in enumerate(self.text()))

    # ---- waiting ----
    def wait_until(self, predicate: Callable[[], bool], what: str,
                   timeout: float = DEADLINE) -> None:
        deadline = time.monotonic() + timeout
        while True:
            if predicate():
                return
            if time.monotonic() > deadline:
                raise AssertionError("timed out after %.1f s waiting for %s; screen:\n%s"
                                     % (timeout, what, self.screen()))
            time.sleep(POLL)

    def wait_for(self, text: str, row: Optional[int] = None, timeout: float = DEADLINE,
                 history: bool = False) -> List[str]:
        """Wait until `text` shows (on `row`, counted from 1, when given;
        with `history` also in the rows scrolled off above)."""
        found: List[List[str]] = []

        def seen() -> bool:
            rows = self.capture(history=history)
            found[:] = [rows]
            if row is None:
                return any(text in r for r in rows)
            return len(rows) >= row and text in rows[row - 1]

        self.wait_until(seen, repr(text) + ("" if row is None else " on row %d" % row), timeout)
        return found[0]

    def dead(self) -> bool:
        return self.pane("#{pane_dead}") == "1"

    def wait_exit(self, timeout: float = DEADLINE) -> int:
        """Wait for the pane's command to end; its exit status (128 + the
        signal's number when a signal ended it)."""
        ended: List[str] = []

        def gone() -> bool:
            dead, status, sig = self.pane("#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}").split(":")
            ended[:] = [status, sig]
            if dead == "1" and not status and not sig:
                # tmux 3.3 can see the terminal close and miss the SIGCHLD,
                # leaving the program a zombie without a status; a child of
                # its own that ends makes it reap every child.
                self._tmux("run-shell", "true")
            return dead == "1" and (status != "" or sig != "")
        self.wait_until(gone, "the program to end", timeout)
        status, sig = ended
        return int(status) if status else 128 + int(sig)

    # ---- the program ----
    def pid(self) -> int:
        """The process id of the pane's command."""
        return int(self.pane("#{pane_pid}"))

    def tty(self) -> str:
        return self.pane("#{pane_tty}")

    def stty(self) -> str:
        """`stty -g` of the pane's terminal, read from outside."""
        done = subprocess.run(["stty", "-g", "-F", self.tty()], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            raise RuntimeError("stty failed: " + done.stderr.strip())
        return done.stdout.strip()


def references(first: int, last: int) -> List[str]:
    """The 7-3-1 references of the bases first..last, computed here
    independently of the programs."""
    out = []
    for base in range(first, last + 1):
        digits = str(base)
        total = sum(int(d) * (7, 3, 1)[i % 3] for i, d in enumerate(reversed(digits)))
        out.append(digits + str((10 - total % 10) % 10))
    return out


def form(reference: bytes, line: int = 30, column: int = 40, page: int = 72) -> bytes:
    """kirjuri's normal form, from its layout: the reference behind `column`
    blanks on line `line`, every other line empty."""
    return b"".join((b" " * column + reference if i == line else b"") + b"\r\n"
                    for i in range(1, page + 1))


SAMPLE = b"123456789012345678"


def alignment(line: int = 30, column: int = 40, page: int = 72) -> bytes:
    """kirjuri's alignment page: every line its number's print form, the
    sample on `line`."""
    return b"".join((b" " * column + SAMPLE if i == line else b" %d " % i) + b"\r\n"
                    for i in range(1, page + 1))


def children(pid: int) -> List[int]:
    """The child processes of `pid`."""
    kids = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                kids += [int(x) for x in f.read().split()]
    except FileNotFoundError:
        pass
    return kids


def alive(pid: int) -> bool:
    """The process exists and is no zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def bytes_read(pid: int) -> int:
    """The bytes the process has read so far, from any descriptor (rchar):
    at a prompt, the keys it has taken from its terminal."""
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    raise RuntimeError("no rchar in /proc/%d/io" % pid)


def cpu_seconds(pid: int) -> float:
    """User and system time the process has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # fields[0] is the state (field 3); utime and stime are fields 14 and 15.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wrapped(command: List[str], status_file: str, stty_before: str, stty_after: str) -> List[str]:
    """A shell around `command` that records `stty -g` before and after it
    and its exit status, and survives the signals of a keyboard break (a
    trap handler: an ignored signal would stay ignored in the program). A
    program that dies of a signal leaves no core file, and the shell's own
    report of it ("Terminated") is not shown."""
    # The shell's report goes to its own stderr, /dev/null; the program gets
    # the stderr from before through an inner shell that execs it (dash
    # would report on a redirection of the command itself).
    script = ('ulimit -c 0; exec 3>&2 2>/dev/null; stty -g > %s; trap "echo trapped" INT QUIT TERM; '
              'run=\'exec "$@" 2>&3 3>&-\'; /bin/sh -c "$run" sh "$@"; status=$?; '
              'stty -g > %s; echo "exit $status"; echo $status > %s'
              % (shlex.quote(stty_before), shlex.quote(stty_after), shlex.quote(status_file)))
    return ["/bin/sh", "-c", script, "sh"] + list(command)


class WrappedProgramTest(unittest.TestCase):
    """A test that runs a program under `wrapped` in a fresh directory
    (self.dir), typed at as a user would; the exit status and the
    terminal's modes come from the files the wrapping shell writes there."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="%s-" % type(self).__name__.lower())
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.status = os.path.join(self.dir, ".status")
        self.before = os.path.join(self.dir, ".before")
        self.after = os.path.join(self.dir, ".after")

    def start_wrapped(self, command: List[str], env: Optional[dict] = None,
                      term: Optional[str] = None) -> Tmux:
        """`command` in a fresh tmux (its panes of terminal type `term`, when
        given), in self.dir, closed at the end of the test."""
        for f in (self.status, self.before, self.after):
            if os.path.exists(f):
                os.unlink(f)
        t = Tmux(wrapped(command, self.status, self.before, self.after), env=env, cwd=self.dir,
                 term=term)
        self.addCleanup(t.close)
        return t

    def type(self, t: Tmux, text: str, wait_for: str, row: int):
        """Types `text` and Enter, then waits for `wait_for` on `row`."""
        if text:
            t.send_text(text)
        t.send_keys("Enter")
        t.wait_for(wait_for, row=row)

    def quit_from_start(self, t: Tmux, row: int) -> int:
        """At the program's start: Esc to the quit question on `row`, k and
        Enter; the exit status once the program has ended."""
        t.send_keys("Escape")
        t.wait_for(QUIT, row=row)
        t.send_text("k")
        t.send_keys("Enter")
        return self.wait_end(t)

    def wait_end(self, t: Tmux, timeout: float = DEADLINE) -> int:
        """The program's exit status, once the wrapping shell has written it
        (after "exit N" on the screen, which an ending without the exit
        screen may leave on the alternate screen, out of sight); the
        terminal's modes must be back as they were."""
        def written() -> str:
            try:
                with open(self.status) as f:
                    return f.read().strip()
            except FileNotFoundError:
                return ""
        t.wait_until(lambda: written() != "", "the program to end", timeout)
        status = int(written())
        with open(self.before) as f, open(self.after) as g:
            self.assertEqual(g.read(), f.read(), "the terminal's modes were not restored")
        return status

    def before_exit_line(self, t: Tmux) -> List[str]:
        """The rows of the normal screen above the shell's "exit N" line:
        the program's last screen and whatever it printed after it."""
        rows = t.text(history=True)
        end = max(i for i, r in enumerate(rows) if r.startswith("exit "))
        return rows[:end]

    def last_screen(self, t: Tmux) -> List[str]:
        """The rows the program left on the normal screen, above the shell's line."""
        return self.before_exit_line(t)[-25:]
