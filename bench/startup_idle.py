#!/usr/bin/env python3
"""The start-up of laskuri or kirjuri and its idling at its first prompt, in
a pseudo-terminal of 80 x 25, next to `less` on a ten-line file started and
idling the same way (a compiled curses-style program of Debian that reads
terminfo, switches to the alternate screen and draws a page with a prompt).
The program is told by its file name.

  start-up  from the exec of the program to the last byte of its first
            screen (laskuri's title screen with the first question,
            kirjuri's form menu, less's page with its "(END)" prompt), as
            build/pty_start, a driver in C, sees it: the prompt has come and
            nothing more for 0.1 s; the program and less take turns; with the
            peak resident size then (VmHWM)
  idle      both programs at their prompt at once, their utime + stime from
            /proc over IDLE seconds, with their wakeups (voluntary context
            switches) and the bytes they wrote meanwhile

Prints the rows of the table; --rows FILE writes them."""

import os
import shutil
import subprocess
import tempfile

from pty_session import Session, cpu_seconds, now, wakeups
from table import median, row, run_driver

PTY_START = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build", "pty_start")

IDLE = 5.0
PROMPTS = {"laskuri": b"viitenumero..:", "kirjuri": b"Valitse vaihtoehdon numero",
           "less": b"(END)"}
QUIT_KEYS = {"laskuri": [b"\x1b", b"k", b"\r"], "kirjuri": [b"\x1b", b"k", b"\r"], "less": [b"q"]}
# Where the first screen waits, for the rows.
FIRST_SCREEN = {"laskuri": "the first question", "kirjuri": "the form menu"}
# less as it starts out of the box: no options, no input preprocessor, no
# history file. kirjuri's printer is not used before a print; /dev/null
# keeps it off any printer device all the same.
ENVIRONMENT = {"less": {"LESS": "", "LESSOPEN": "", "LESSCLOSE": "", "LESSHISTFILE": "-"},
               "kirjuri": {"KIRJURI_PRINTER": "/dev/null"}}


def started(name, argv):
    """A session of the program waiting at its first prompt."""
    session = Session(argv, env=ENVIRONMENT.get(name))
    try:
        session.settle()
        if PROMPTS[name] not in session.transcript:
            raise RuntimeError("%s: no prompt %r on its first screen" % (name, PROMPTS[name]))
    except BaseException:
        session.close()
        raise
    return session


def quit_program(name, session):
    for key in QUIT_KEYS[name][:-1]:
        session.send(key)
        session.settle()
    session.send(QUIT_KEYS[name][-1])
    session.finish()


def start_up(name, argv):
    """Seconds from exec to the first byte and to the last of the first
    screen, and the peak resident size then (KB), as build/pty_start (a
    driver in C, reading with blocking calls) sees them."""
    environment = dict(os.environ, TERM="xterm-256color", LINES="25", COLUMNS="80",
                       **ENVIRONMENT.get(name, {}))
    environment.pop("NO_COLOR", None)
    out = subprocess.run([PTY_START, PROMPTS[name].decode()] + list(argv), env=environment,
                         capture_output=True, text=True, check=True).stdout.split()
    first, last, _, _, hwm = (int(v) for v in out)
    return first / 1e6, last / 1e6, hwm


def idle(programs):
    """Per program: share of a core, wakeups and bytes over IDLE seconds at
    the prompt, all programs idling at the same time."""
    sessions = {}
    try:
        for name, argv in programs.items():
            sessions[name] = started(name, argv)
        pids = {name: s.pid() for name, s in sessions.items()}
        before = {name: (cpu_seconds(pid), wakeups(pid), sessions[name].received)
                  for name, pid in pids.items()}
        start = now()
        while now() - start < IDLE:
            for session in sessions.values():
                session.read(0.05)
        seconds = now() - start
        figures = {}
        for name, pid in pids.items():
            cpu, woke, received = before[name]
            figures[name] = ((cpu_seconds(pid) - cpu) / seconds * 100, wakeups(pid) - woke,
                             sessions[name].received - received)
        for name, session in sessions.items():
            quit_program(name, session)
        return figures
    finally:
        for session in sessions.values():
            session.close()


def measure(program, repeat):
    name = os.path.basename(program)
    if name not in FIRST_SCREEN:
        raise SystemExit("%s: not one of %s" % (program, ", ".join(FIRST_SCREEN)))
    directory = tempfile.mkdtemp(prefix="%s-start-bench-" % name)
    try:
        page = os.path.join(directory, "page.txt")
        with open(page, "w") as f:
            f.write("".join("line %d\n" % n for n in range(1, 11)))
        programs = {name: [program]}
        if shutil.which("less"):
            programs["less"] = ["less", page]
        # The program and less take turns, so a burst of load falls on both.
        times = {program_name: [] for program_name in programs}
        for _ in range(repeat):
            for program_name, argv in programs.items():
                times[program_name].append(start_up(program_name, argv))
        idling = idle(programs)
    finally:
        shutil.rmtree(directory, ignore_errors=True)

    def screen_ms(program_name, which):
        return median(t[which] for t in times[program_name]) * 1e3 if program_name in times else None

    def spread(program_name):
        values = sorted(t[1] * 1e3 for t in times[program_name])
        return "%.2f / %.2f / %.2f ms" % (values[0], median(values), values[-1])

    baseline = "`less` on a ten-line file, started the same way"
    missing = "" if "less" in programs else "less is not installed"
    cpu, woke, written = idling[name]
    less_idle = idling.get("less")
    idle_note = "%s woke %d times and wrote %d bytes" % (name, woke, written)
    if less_idle:
        idle_note += ", less %d and %d" % less_idle[1:]
    first = FIRST_SCREEN[name]
    rows = [
        row(name, "start-up: exec to %s on the screen" % first,
            screen_ms(name, 1), "ms", ("<", 20), screen_ms("less", 1), baseline,
            "median of %d, taking turns with less (build/pty_start); min / median / max %s, less %s; "
            "first bytes at %.2f ms" % (repeat, spread(name), spread("less") if "less" in times else "-",
                                        screen_ms(name, 0)),
            digits=2, note=missing),
    ]
    if "less" in times:
        ratios = sorted(ours[1] / theirs[1] for ours, theirs in zip(times[name], times["less"]))
        rows.append(row(name, "start-up against less, the same pty, taking turns",
                        screen_ms(name, 1) / screen_ms("less", 1), "x", ("<=", 1.3), 1.0,
                        "`less` on a ten-line file",
                        "ratio of the medians of %d; of each pair min / median / max %.2f / %.2f / %.2f"
                        % (repeat, ratios[0], median(ratios), ratios[-1]), digits=2))
    hwm = sorted(t[2] for t in times[name])
    rows.append(row(name, "peak memory at %s (VmHWM)" % first, median(hwm) / 1024, "MB", ("<=", 8),
                    median(t[2] for t in times["less"]) / 1024 if "less" in times else None,
                    "`less` at its prompt", "median of %d (%.1f to %.1f)"
                    % (repeat, hwm[0] / 1024, hwm[-1] / 1024), note=missing))
    return rows + [
        row(name, "idle at %s: utime + stime" % first, cpu, "% of a core",
            ("<", 1), less_idle and less_idle[0], "`less` idling at its prompt alongside",
            "%g s; %s" % (IDLE, idle_note), digits=2, note=missing),
    ], []


if __name__ == "__main__":
    run_driver(__doc__, "build/laskuri", 11, measure)
