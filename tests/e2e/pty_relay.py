"""A terminal between tmux and a program: runs the program on a
pseudo-terminal of its own and relays keys in and output out, keeping a log
of every byte the program wrote. When the outer terminal goes away (the tmux
pane or server killed), the relay takes the program's terminal away too, in
one of two ways, and records how the program ended.

    python3 pty_relay.py RESULT MODE -- PROGRAM [ARGS...]

MODE on the hang-up:
    hup    SIGHUP to the program, its terminal kept and read on: whatever the
           program writes after the hang-up is in the log (a shell or a
           terminal emulator sends SIGHUP before the terminal is torn down).
    close  the program's terminal closed: it hangs up for real, the kernel
           sends SIGHUP to the program (its session leader), and every read
           and write fails from then on.
RESULT is written once the program has ended, as JSON: "status" (exit
status, or 128 + signal), "seconds" (from the hang-up to the end),
"before" and "after" (the bytes the program wrote before and after the
hang-up, latin-1), "pid", "killed" (it did not end within the deadline).
Standard library only.
"""

import errno
import fcntl
import json
import os
import pty
import select
import signal
import sys
import termios
import time
import tty

DEADLINE = 10.0  # the program gets this long to end after the hang-up
TICK = 0.01


def drained(fd: int) -> bytes:
    """Every byte that can be read from fd now, without waiting."""
    out = bytearray()
    while select.select([fd], [], [], 0)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    return bytes(out)


def main(argv):
    result, mode, command = argv[0], argv[1], argv[3:]  # argv[2] is "--"

    hung_up = []
    signal.signal(signal.SIGHUP, lambda *_: hung_up.append(time.monotonic()))
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)

    def resized(*_):
        try:
            fcntl.ioctl(master, termios.TIOCSWINSZ, fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8))
        except OSError:
            pass
    signal.signal(signal.SIGWINCH, resized)
    try:
        tty.setraw(0)
    except termios.error:
        pass

    log = bytearray()
    cut = None      # len(log) at the hang-up
    status = None
    while status is None:
        if cut is None and hung_up:
            # What the program wrote before it is told of the hang-up is
            # still its output from before: on a busy machine the relay may
            # not have read it yet.
            log += drained(master)
            cut = len(log)
            if mode == "hup":
                os.kill(pid, signal.SIGHUP)
            else:
                os.close(master)
                master = -1
        if cut is not None and time.monotonic() - hung_up[0] > DEADLINE:
            os.kill(pid, signal.SIGKILL)
        fds = [master] if master >= 0 else []
        if cut is None:
            fds.append(0)
        try:
            ready = select.select(fds, [], [], TICK)[0]
        except InterruptedError:
            ready = []
        if 0 in ready:
            try:
                keys = os.read(0, 4096)
            except OSError:
                keys = b""
            if not keys:  # the outer terminal is gone, SIGHUP or not
                hung_up.append(time.monotonic())
            else:
                os.write(master, keys)
        if master in ready:
            try:
                chunk = os.read(master, 65536)
            except OSError as e:  # EIO: the program's side is closed
                if e.errno != errno.EIO:
                    raise
                chunk = b""
                os.close(master)
                master = -1
            log += chunk
            if chunk and cut is None:
                try:
                    os.write(1, chunk)
                except OSError:
                    hung_up.append(time.monotonic())
        done, raw = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            status = os.waitstatus_to_exitcode(raw)
            status = 128 - status if status < 0 else status
    ended = time.monotonic()
    cut = len(log) if cut is None else cut
    with open(result + ".tmp", "w") as f:
        json.dump({"status": status, "pid": pid,
                   "seconds": ended - hung_up[0] if hung_up else None,
                   "killed": bool(hung_up) and ended - hung_up[0] > DEADLINE,
                   "before": log[:cut].decode("latin-1"),
                   "after": log[cut:].decode("latin-1")}, f)
    os.rename(result + ".tmp", result)


if __name__ == "__main__":
    main(sys.argv[1:])
