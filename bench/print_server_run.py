#!/usr/bin/env python3
"""kirjuri's printer sink on a real print system (the cupsd of the tests,
tests/e2e/print_server.py, with its MaxJobs at 500 as CUPS ships it):

- forms through a raw queue to an instant AppSocket printer: the cups:QUEUE
  sink (build/printer_probe, FORMS forms of 2000 bytes) from its first form
  to the printer's last byte, in milliseconds a form; beside the printer
  guide's old way, `|lp -d QUEUE -o raw` (the command sink, one lp a form),
  timed the same way, and one `lp -o raw` job holding all the forms;
- from the stop (the sink's cancel(), what kirjuri's recovery screen calls
  after Esc) to the printer's last byte, at a printer that takes 0.2 s a
  form: the forms that still came out, and the seconds;
- a long run at a printer's pace: 400 forms to a printer that takes 0.05 s a
  form (20 a second), from the first form to the last byte, beside the time
  the printer itself takes for them (the forms go one at a time, each held
  at the server until the one before it has completed).

Needs root (cupsd runs its backends as lp). Prints the rows of the table;
--rows FILE writes them."""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from print_server import AppSocketPrinter, PrintServer, wait_until  # noqa: E402
from table import median, row, run_driver  # noqa: E402

FORMS = 300
FORM = 2000  # printer_probe's form
ESC_AFTER = 5
PACE = 0.2
LONG_FORMS = 400
LONG_PACE = 0.05


def probe_form(n):
    s = b"FORM %d\r\n" % n
    return s + b"." * (FORM - 2 - len(s)) + b"\r\n"


def until_paper(printer, size, start, timeout=300):
    wait_until(lambda: len(printer.paper) >= size, "%d bytes on paper" % size, timeout)
    return printer.last_byte - start


def through(probe, server, setting, printer):
    """Milliseconds a form from the first form to the last byte on paper."""
    printer.paper = b""
    start = time.monotonic()
    out = subprocess.run([probe, setting, "20000", str(FORMS)], env=server.env(), check=True,
                         stdout=subprocess.PIPE, text=True, timeout=600).stdout
    if "closed" not in out:
        raise RuntimeError("%s: %s" % (setting, out[-300:]))
    seconds = until_paper(printer, FORMS * FORM, start)
    if printer.paper != b"".join(probe_form(n) for n in range(1, FORMS + 1)):
        raise RuntimeError("%s: the paper does not hold the forms in order" % setting)
    return 1000 * seconds / FORMS


def one_job(server, printer, directory):
    printer.paper = b""
    path = os.path.join(directory, "all.prn")
    with open(path, "wb") as f:
        f.write(b"".join(probe_form(n) for n in range(1, FORMS + 1)))
    start = time.monotonic()
    server.run("lp", "-d", "forms", "-o", "raw", path)
    return 1000 * until_paper(printer, FORMS * FORM, start) / FORMS


def stop(probe, server):
    """Forms on paper behind the stop, and the seconds to the last byte."""
    printer = AppSocketPrinter(PACE, FORM)
    try:
        server.run("lpadmin", "-p", "slow", "-E", "-v", "socket://127.0.0.1:%d" % printer.port,
                   "-m", "raw")
        p = subprocess.Popen([probe, "cups:slow", "20000", str(FORMS), "cancel-after", str(ESC_AFTER)],
                             env=server.env(), stdout=subprocess.PIPE, text=True)
        at_stop = None
        for line in p.stdout:
            if line.startswith("cancelled"):
                at_stop = (time.monotonic(), len(printer.paper))
        p.wait()
        time.sleep(10 * PACE)  # anything still to come has come
        stopped_at, size = at_stop
        last = printer.last_byte or stopped_at
        return (len(printer.paper) - size) / FORM, max(0.0, last - stopped_at)
    finally:
        printer.close()


def long_run(probe, server):
    """Seconds from the first form to the last byte, at LONG_PACE a form."""
    printer = AppSocketPrinter(LONG_PACE, FORM)
    try:
        server.run("lpadmin", "-p", "paced", "-E", "-v", "socket://127.0.0.1:%d" % printer.port, "-m", "raw")
        start = time.monotonic()
        out = subprocess.run([probe, "cups:paced", "20000", str(LONG_FORMS)], env=server.env(), check=True,
                             stdout=subprocess.PIPE, text=True, timeout=600).stdout
        if "closed" not in out:
            raise RuntimeError("cups:paced: %s" % out[-300:])
        seconds = until_paper(printer, LONG_FORMS * FORM, start)
        if printer.paper != b"".join(probe_form(n) for n in range(1, LONG_FORMS + 1)):
            raise RuntimeError("cups:paced: the paper does not hold the forms in order")
        return seconds
    finally:
        printer.close()


def measure(probe, repeat):
    directory = tempfile.mkdtemp(prefix="print-server-bench-")
    ours, lp_each, lp_once, stops, long_runs = [], [], [], [], []
    with PrintServer() as server, AppSocketPrinter(0, FORM) as printer:
        server.add_raw_queue("forms", printer.port)
        for _ in range(repeat):
            ours.append(through(probe, server, "cups:forms", printer))
            lp_each.append(through(probe, server, "|lp -d forms -o raw", printer))
            lp_once.append(one_job(server, printer, directory))
            stops.append(stop(probe, server))
            long_runs.append(long_run(probe, server))
    how = "median of %d, %d forms of %d bytes" % (repeat, FORMS, FORM)
    forms_after = median(s[0] for s in stops)
    seconds_after = median(s[1] for s in stops)
    return [
        row("kirjuri", "cups:QUEUE, raw queue, instant printer: first form to last byte", median(ours),
            "ms/form", ("<=", 1.5), median(lp_each), "`|lp -d QUEUE -o raw`, one lp a form",
            how + "; one lp job of all the forms: %.2f ms a form" % median(lp_once), digits=2),
        row("kirjuri", "cups:QUEUE, printer at 0.2 s a form: forms out after the stop", forms_after,
            "forms", ("<=", 2), None, "", "median of %d; the last byte %.2f s after the stop"
            % (repeat, seconds_after), digits=1),
        row("kirjuri", "cups:QUEUE, %d forms to a printer at %d a second: first form to last byte"
            % (LONG_FORMS, round(1 / LONG_PACE)), median(long_runs), "s", "keeps pace",
            LONG_FORMS * LONG_PACE, "the printer's own time for the forms",
            "median of %d; %.1f ms a form beyond the printer's %d ms"
            % (repeat, 1000 * (median(long_runs) - LONG_FORMS * LONG_PACE) / LONG_FORMS, 1000 * LONG_PACE),
            digits=2),
    ], []


if __name__ == "__main__":
    run_driver(__doc__, "build/printer_probe", 3, measure)
