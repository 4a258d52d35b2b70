"""kirjuri and its printer sink against a real print system: a cupsd of the
test's own (print_server.py) with raw queues to AppSocket printers served
here at a printer's pace, and ippeveprinter as an IPP printer.

    python3 print_server_e2e.py KIRJURI PRINTER_PROBE [KirjuriOnAPrintServer.test_NAME | SinkOnAPrintServer.test_NAME ...]

KirjuriOnAPrintServer types at the real program in tmux; SinkOnAPrintServer
drives the sink alone through printer_probe (printer_probe.cpp), with a
short limit on no progress. Needs root, as CI runs.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import form, references  # noqa: E402
from kirjuri_steps import FORM_MENU, RECOVERY, KirjuriSteps  # noqa: E402
from print_server import (AppSocketPrinter, PrintServer, ServiceDiscovery, free_port,  # noqa: E402
                          wait_until)

KIRJURI = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
PROBE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""

PAGE_ONE = "Tulostaa sivun  1"
ESC_STOPS = "Esc keskeyttää tulostuksen"
FORM_SIZE = len(form(b"10003"))
PROBE_FORM = 2000  # printer_probe's form size


def printed_references(paper: bytes):
    """The references of the whole forms on `paper`, in order, and whether a
    form was cut short behind them."""
    refs = re.findall(rb"\r\n {40}(\d+)\r\n", paper)
    return refs, len(paper) != len(refs) * FORM_SIZE


class JobWatch(threading.Thread):
    """Counts the unfinished jobs of a server while a run goes on; `most` is
    the most it saw at once."""

    def __init__(self, server: PrintServer):
        super().__init__(daemon=True)
        self.server = server
        self.most = 0
        self.looks = 0
        self._done = threading.Event()

    def run(self):
        while not self._done.is_set():
            try:
                self.most = max(self.most, len(self.server.jobs()))
                self.looks += 1
            except Exception:  # the server going away under a look
                pass
            time.sleep(0.02)

    def stop(self):
        self._done.set()
        self.join()


class KirjuriOnAPrintServer(KirjuriSteps, harness.WrappedProgramTest):
    kirjuri = KIRJURI

    def serve(self, seconds: float, max_jobs: int = 500):
        """A server with the raw queue "forms" to a printer taking `seconds`
        a form."""
        server = PrintServer(max_jobs=max_jobs)
        self.addCleanup(server.close)
        printer = AppSocketPrinter(seconds, FORM_SIZE)
        self.addCleanup(printer.close)
        server.add_raw_queue("forms", printer.port)
        return server, printer

    def start_on(self, server: PrintServer, setting="cups:forms"):
        t = self.start_wrapped([self.kirjuri], env={"KIRJURI_PRINTER": setting,
                                                    "CUPS_SERVER": server.socket})
        t.wait_for(FORM_MENU, row=19)
        return t

    def continuous_run(self, t):
        self.set_up_forms(t)
        self.type(t, "t", PAGE_ONE, row=12)
        t.send_keys("T", "Enter")

    def continue_behind(self, t, reference: bytes):
        self.type(t, reference.decode(), PAGE_ONE, row=12)
        t.send_keys("T", "Enter")

    def wait_forms(self, printer, count, timeout=30):
        wait_until(lambda: len(printer.paper) >= count * FORM_SIZE, "%d forms on paper" % count, timeout)

    def go_on_behind_the_paper(self, t, printer, refs):
        """On the recovery screen: the whole forms on paper are the first of
        `refs`; continuing behind the last of them prints each of the rest
        once, and the run ends."""
        stopped = printer.paper
        done, _ = printed_references(stopped)
        self.assertEqual(done, refs[:len(done)])
        self.continue_behind(t, done[-1])
        self.assertEqual(self.wait_end(t, 60), 0)
        rest = b"".join(form(r) for r in refs[len(done):])
        wait_until(lambda: len(printer.paper) >= len(stopped) + len(rest), "the rest on paper", 30)
        self.assertEqual(printer.paper[len(stopped):], rest)

    def test_ContinuousRunLongerThanMaxJobs(self):
        # MaxJobs 5, 30 forms: every form once, in order, and never more
        # than two of them unfinished at the server.
        refs = self.write_list([r.encode() for r in references(1000, 1029)])
        server, printer = self.serve(0.03, max_jobs=5)
        t = self.start_on(server)
        watch = JobWatch(server)
        watch.start()
        self.continuous_run(t)
        self.assertEqual(self.wait_end(t, 60), 0)
        wait_until(lambda: len(printer.paper) >= len(refs) * FORM_SIZE, "every form on paper", 30)
        watch.stop()
        self.assertEqual(printer.paper, b"".join(form(r) for r in refs))
        self.assertGreater(watch.looks, 10)
        self.assertLessEqual(watch.most, 2)
        wait_until(lambda: server.jobs() == [], "the last job to finish")

    def test_EscStopsThePrinterWithinTwoFormsAndLeavesNothingQueued(self):
        refs = self.write_list([r.encode() for r in references(1000, 1039)])
        server, printer = self.serve(0.3)
        t = self.start_on(server)
        self.continuous_run(t)
        self.wait_forms(printer, 3)
        t.send_keys("Escape")
        at_esc = len(printer.paper)
        t.wait_for(RECOVERY, row=17)
        self.assertEqual(server.jobs(), [])
        time.sleep(1.0)  # three forms' time: nothing more comes
        stopped = printer.paper
        self.assertLessEqual(len(stopped) - at_esc, 2 * FORM_SIZE)
        self.go_on_behind_the_paper(t, printer, refs)

    def test_StoppedQueueGivesTheRecoveryScreenAndContinuesAfterItIsEnabled(self):
        refs = self.write_list([r.encode() for r in references(1000, 1029)])
        server, printer = self.serve(0.1)
        t = self.start_on(server)
        self.continuous_run(t)
        self.wait_forms(printer, 3)
        server.run("cupsdisable", "forms")
        t.wait_for(RECOVERY, row=17)
        self.assertEqual(server.jobs(), [])
        server.run("cupsenable", "forms")
        time.sleep(0.5)  # five forms' time: nothing more comes
        self.go_on_behind_the_paper(t, printer, refs)

    def test_SchedulerStoppedInTheMiddleOfARun(self):
        # The server goes away: the recovery screen, soon; once it is back,
        # the run goes on behind the last form on paper and ends.
        refs = self.write_list([r.encode() for r in references(1000, 1029)])
        server, printer = self.serve(0.1)
        t = self.start_on(server)
        self.continuous_run(t)
        self.wait_forms(printer, 3)
        server.stop()
        t.wait_for(RECOVERY, row=17, timeout=5)
        server.start()
        # The jobs it had when it stopped may have stopped the queue too.
        server.run("cupsenable", "forms")
        done, _ = printed_references(printer.paper)
        self.continue_behind(t, done[-1])
        self.assertEqual(self.wait_end(t, 60), 0)
        rest = refs[refs.index(done[-1]) + 1:]
        wait_until(lambda: printed_references(printer.paper)[0][-len(rest):] == rest,
                   "the rest in order at the end of the paper", 30)
        wait_until(lambda: server.jobs() == [], "the last job to finish")

    def test_UnsetPrinterWithoutADeviceIsTheServersDefault(self):
        if any(os.path.exists(d) for d in ("/dev/usb/lp0", "/dev/lp0")):
            self.skipTest("this machine has a printer device, which comes first")
        self.write_list([b"10003"])
        server, printer = self.serve(0)
        server.run("lpadmin", "-d", "forms")
        t = self.start_on(server, None)
        self.set_up_forms(t)
        self.type(t, "t", PAGE_ONE, row=12)
        t.send_keys("Enter")
        self.assertEqual(self.wait_end(t), 0)
        wait_until(lambda: printer.paper == form(b"10003"), "the form on paper")

    def test_BadDestinationsGiveTheRecoveryScreenAndTheirCause(self):
        self.write_list([b"10003"])
        server = PrintServer()
        self.addCleanup(server.close)
        cases = [
            ("cups:nope", "kirjuri: printer cups:nope: no such queue on the print server"),
            ("cups:", "kirjuri: printer cups: the print server has no default destination"),
            ("ipp://", "kirjuri: printer ipp://: not a printer's address (ipp://HOST[:PORT]/PATH)"),
        ]
        for setting, cause in cases:
            with self.subTest(setting=setting):
                t = self.start_on(server, setting)
                self.set_up_forms(t)
                t.send_keys("Enter")  # the alignment page
                t.wait_for(RECOVERY, row=17)
                self.assertEqual(self.quit_from_recovery(t), 0)
                self.assertEqual([r for r in self.before_exit_line(t) if r.startswith("kirjuri:")], [cause])
                t.close()


class SinkOnAPrintServer(unittest.TestCase):
    """The sink through printer_probe: SETTING STALL_MS COUNT [...]."""

    def probe(self, server, *args, timeout=30):
        start = time.monotonic()
        r = subprocess.run([PROBE] + [str(a) for a in args], env=server.env(), stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, timeout=timeout)
        lines = r.stdout.splitlines()
        return lines, time.monotonic() - start

    def server(self, max_jobs=500):
        server = PrintServer(max_jobs=max_jobs)
        self.addCleanup(server.close)
        return server

    def printer(self, seconds):
        printer = AppSocketPrinter(seconds, PROBE_FORM)
        self.addCleanup(printer.close)
        return printer

    def failure(self, lines):
        for line in lines:
            if line.startswith("failure "):
                return int(line.split()[1])
        return None

    def causes(self, lines):
        return [line[len("cause "):] for line in lines if line.startswith("cause ")]

    def test_UnreachablePrinterIsTheDeviceTimeoutWithinTheLimit(self):
        server = self.server()
        server.add_raw_queue("gone", free_port())
        lines, took = self.probe(server, "cups:gone", 1500, 5)
        self.assertEqual(self.failure(lines), 24, lines)
        self.assertLess(took, 10)
        self.assertTrue(self.causes(lines)[0].startswith("printer cups:gone: no progress for 1500 ms"), lines)
        self.assertEqual(server.jobs(), [])

    def test_BreakEndsAWaitWithinASecond(self):
        server = self.server()
        server.add_raw_queue("gone", free_port())
        lines, took = self.probe(server, "cups:gone", 20000, 5, "break-after", 500)
        broken = [line for line in lines if line.startswith("broken ")]
        self.assertEqual(len(broken), 1, lines)
        self.assertLess(float(broken[0].split()[1]), 1.5)

    def test_NoServerNoQueueNoAddress(self):
        server = self.server()
        printer = self.printer(0)
        server.add_raw_queue("forms", printer.port)
        cases = [
            ("cups:nope", 68, "printer cups:nope: no such queue on the print server"),
            ("ipp://", 68, "printer ipp://: not a printer's address (ipp://HOST[:PORT]/PATH)"),
            ("ipp://127.0.0.1:%d/ipp/print" % free_port(), 68, None),
        ]
        for setting, number, cause in cases:
            with self.subTest(setting=setting):
                lines, took = self.probe(server, setting, 1500, 1)
                self.assertEqual(self.failure(lines), number, lines)
                if cause:
                    self.assertEqual(self.causes(lines), [cause])
        server.stop()
        lines, took = self.probe(server, "cups:forms", 1500, 1)
        self.assertEqual(self.failure(lines), 68, lines)
        self.assertIn("cannot reach the print server at " + server.socket, self.causes(lines)[0])

    def test_DefaultDestinationIsTheServersDefault(self):
        server = self.server()
        printer = self.printer(0)
        server.add_raw_queue("forms", printer.port, default=True)
        lines, _ = self.probe(server, "cups:", 1500, 3)
        self.assertIn("closed", lines)
        wait_until(lambda: len(printer.paper) >= 3 * PROBE_FORM, "three forms")
        self.assertEqual(printer.paper.count(b"FORM "), 3)

    def test_CancelTakesBackWhatIsQueued(self):
        server = self.server()
        printer = self.printer(1.0)
        server.add_raw_queue("forms", printer.port)
        lines, _ = self.probe(server, "cups:forms", 5000, 2, "cancel-after", 2)
        self.assertIn("cancelled", lines)
        self.assertEqual(server.jobs(), [])
        time.sleep(1.5)
        self.assertNotIn(b"FORM 2", printer.paper)

    def ippeveprinter(self, formats):
        """ippeveprinter taking `formats`, keeping every document in its
        spool; its ipp:// URI and spool."""
        spool = tempfile.mkdtemp(prefix="ippeve-")
        self.addCleanup(shutil.rmtree, spool, True)
        port = free_port()
        p = subprocess.Popen(["ippeveprinter", "-r", "off", "-k", "-d", spool, "-c", "/bin/true", "-p", str(port),
                              "-f", formats, "-M", "Test", "-m", "Printer", "probe"],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)

        def end():
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
        self.addCleanup(end)
        uri = "ipp://127.0.0.1:%d/ipp/print" % port
        wait_until(lambda: subprocess.run(["ipptool", "-q", "-T", "2", uri, "get-printer-attributes.test"],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                   .returncode == 0, "ippeveprinter to answer")
        return uri, spool

    def test_IppPrinters(self):
        # One case, as ippeveprinter needs the system bus and avahi-daemon,
        # which it starts and ends.
        discovery = ServiceDiscovery()
        self.addCleanup(discovery.close)
        server = self.server()
        with self.subTest("raw"):
            self.raw_bytes_exactly(server)
        with self.subTest("no raw text"):
            self.no_raw_text(server)

    def raw_bytes_exactly(self, server):
        uri, spool = self.ippeveprinter("application/vnd.cups-raw")
        lines, _ = self.probe(server, uri, 5000, 3)
        self.assertIn("closed", lines)

        def documents():
            found = []
            for root, _, files in os.walk(spool):
                found += [os.path.join(root, f) for f in files if not f.endswith(".prn")]  # .prn: the command's output
            return sorted(found)
        wait_until(lambda: len(documents()) >= 3, "three documents in the spool")
        bodies = []
        for name in documents():
            with open(name, "rb") as f:
                bodies.append(f.read())
        for n, body in enumerate(bodies, 1):
            self.assertTrue(body.startswith(b"FORM %d\r\n" % n), body[:20])
            self.assertEqual(len(body), PROBE_FORM)

    def no_raw_text(self, server):
        # Neither a driverless printer nor a CUPS queue with a driver.
        uri, _ = self.ippeveprinter("application/pdf,image/pwg-raster,application/octet-stream")
        lines, _ = self.probe(server, uri, 5000, 1)
        self.assertEqual(self.failure(lines), 68, lines)
        self.assertEqual(self.causes(lines), ["printer %s: takes no raw text (application/pdf, image/pwg-raster)" % uri])
        # A CUPS queue with a driver: made for the same printer.
        server.run("lpadmin", "-p", "laser", "-E", "-v", uri, "-m", "everywhere")
        lines, _ = self.probe(server, "cups:laser", 5000, 1)
        self.assertEqual(self.failure(lines), 68, lines)
        self.assertRegex(self.causes(lines)[0], r"^printer cups:laser: takes no raw text \(.*application/pdf")


if __name__ == "__main__":
    unittest.main()
