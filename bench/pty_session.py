#!/usr/bin/env python3
"""A program in a fresh pseudo-terminal of 80 x 25 (TERM=xterm-256color),
driven by its keys: what the pseudo-terminal drivers share.

  Session       the program on the slave side, started through
                build/child_usage (its own peak memory and processor time,
                the moment of its exec); we read the master side, count and
                keep its bytes and note when they arrive
  settle()      reads until the program waits for a key
  finish()      reads until the program has ended; then its usage
  answer()      answers given prompt by prompt
  answered_run  a session answered prompt by prompt, timed from the
                confirming key to the end

"Waits for a key" is seen from outside: no output for QUIET seconds and
every process of the session asleep in the kernel (state S), or no output
for QUIET_BLIND seconds where /proc does not list a process's children or a
program waits without sleeping."""

import fcntl
import os
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time

ROWS, COLUMNS = 25, 80
QUIET = 0.02  # seconds without output, with the processes asleep
QUIET_BLIND = 0.3  # seconds without output, whatever the processes do
TYPING_GAP = 0.1  # the least time from the program's last output to a key
SILENT_ANSWER = 2.0  # an answer the program does not echo is taken after this
LIMIT = 30.0  # seconds after which a stuck program is given up
REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAUNCHER = os.path.join(REPOSITORY, "build", "child_usage")


def now():
    """The clock of child_usage's exec line, in seconds."""
    return time.clock_gettime(time.CLOCK_MONOTONIC)


def children(pid):
    """The process ids below pid, or None where /proc cannot tell."""
    found = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found += [int(p) for p in f.read().split()]
    except FileNotFoundError:
        return None
    below = []
    for child in found:
        grandchildren = children(child)
        below += [child] + (grandchildren or [])
    return below


def state(pid):
    """The scheduler state letter of a process ("" once it is gone)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return ""


def cpu_seconds(pid):
    """utime + stime of a running process, from /proc (clock ticks)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wakeups(pid):
    """The voluntary context switches of a process so far."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


class Session:
    """argv on the slave side of a new pseudo-terminal, in a session of its
    own; use it in a with statement, so that a failed run is killed."""

    def __init__(self, argv, cwd=None, env=None):
        if not os.access(LAUNCHER, os.X_OK):
            raise SystemExit("no %s: build it first (scripts/build)" % LAUNCHER)
        handle, self.report = tempfile.mkstemp(prefix="bench-usage-")
        os.close(handle)
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        environment = dict(os.environ, TERM="xterm-256color", LINES=str(ROWS),
                           COLUMNS=str(COLUMNS), **(env or {}))
        environment.pop("NO_COLOR", None)
        self.process = subprocess.Popen(
            [LAUNCHER, self.report] + list(argv), stdin=slave, stdout=slave, stderr=slave,
            env=environment, cwd=cwd, close_fds=True, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.master = master
        self.received = 0
        self.transcript = bytearray()
        self.first_at = self.last_at = self.ended_at = None
        self.usage = None
        self.cpu_before = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        """Ends the session: a program that has not finished is killed."""
        # child_usage outlives its child, so while it runs, its process
        # group (the session's own) is still the one we started.
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(timeout=LIMIT)
        if self.master is not None:
            os.close(self.master)
            self.master = None
        if os.path.exists(self.report):
            os.remove(self.report)

    def read(self, timeout):
        """Reads what arrives within `timeout` seconds; None when nothing
        came, False once the program has closed its side."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return None
        try:
            data = os.read(self.master, 65536)
        except OSError:  # EIO: every slave descriptor is closed
            data = b""
        if not data:
            self.ended_at = now()
            return False
        self.last_at = now()
        self.first_at = self.first_at or self.last_at
        self.received += len(data)
        self.transcript += data
        return True

    def send(self, keys):
        """Types keys at a person's pace: the screen has been quiet for
        TYPING_GAP. (Sent at once, they would fall within the program's
        frame interval and change how its output is cut into frames.)
        The moment of sending."""
        while self.last_at is not None and now() - self.last_at < TYPING_GAP:
            if self.read(TYPING_GAP - (now() - self.last_at)) is False:
                raise RuntimeError("the program ended while it was expected to wait for a key")
        sent = now()
        os.write(self.master, keys)
        return sent

    def asleep(self):
        """True when every process of the session sleeps (False when /proc
        cannot tell)."""
        below = children(self.process.pid)
        if below is None:
            return False
        return all(state(pid) == "S" for pid in [self.process.pid] + below)

    def settle(self):
        """Reads until the program waits for a key, after some output since
        the call (the first screen, the echo of an answer). A program that
        keeps running without output (polling the keyboard, say) counts as
        waiting after QUIET_BLIND seconds."""
        start, since = self.received, now()
        while now() - since < LIMIT:
            arrived = self.read(QUIET)
            if arrived is False:
                raise RuntimeError("the program ended while it was expected to wait for a key")
            if arrived or (self.received == start and now() - since < SILENT_ANSWER):
                continue
            if self.asleep() or now() - (self.last_at or since) >= QUIET_BLIND:
                return
        raise RuntimeError("the program did not settle")

    def exec_line(self):
        """(pid, exec time) of the program, from child_usage's report."""
        deadline = now() + LIMIT
        while now() < deadline:
            with open(self.report) as f:
                for line in f:
                    if line.startswith("exec "):
                        _, pid, ns = line.split()
                        return int(pid), int(ns) / 1e9
            time.sleep(0.001)
        raise RuntimeError("child_usage did not start the program")

    def pid(self):
        return self.exec_line()[0]

    def exec_at(self):
        return self.exec_line()[1]

    def finish(self):
        """Reads until the program has closed the terminal, waits for it and
        takes its usage: exit status, max_rss_kb, cpu_seconds."""
        deadline = now() + LIMIT
        while self.read(1.0) is not False:
            if now() > deadline:
                raise RuntimeError("the program did not end")
        self.process.wait(timeout=LIMIT)
        os.close(self.master)
        self.master = None
        with open(self.report) as f:
            end = [line.split() for line in f if line.startswith("end ")]
        if not end:
            raise RuntimeError("child_usage reported no end")
        _, status, max_rss, utime, stime = end[0]
        self.usage = {"status": int(status), "max_rss_kb": int(max_rss),
                      "cpu_seconds": (int(utime) + int(stime)) / 1e6}
        return self.usage


def answer(session, answers):
    """Gives each answer once the program waits for it."""
    for keys in answers:
        session.send(keys)
        session.settle()


def answered_run(argv, answers, confirm=b"\r", cwd=None, env=None):
    """Runs argv in a Session, gives each answer once the program waits for
    it, then the confirming key; the (finished) session, the bytes received
    before the confirming key and the seconds from it to the end. The
    session's cpu_before is the program's CPU time (from /proc, in clock
    ticks) just before the confirming key."""
    with Session(argv, cwd=cwd, env=env) as session:
        session.settle()
        answer(session, answers)
        before = session.received
        session.cpu_before = cpu_seconds(session.pid())
        start = session.send(confirm)
        session.finish()
        return session, before, session.ended_at - start
