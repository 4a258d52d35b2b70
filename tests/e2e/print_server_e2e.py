"""kirjuri and its printer sink against a real print system: a cupsd of the
test's own (print_server.py) with raw queues to AppSocket printers served
here at a printer's pace, and ippeveprinter as an IPP printer.

    python3 print_server_e2e.py KIRJURI PRINTER_PROBE PWG_PAGES [CLASS.test_NAME ...]

KirjuriOnAPrintServer types at the real program in tmux; SinkOnAPrintServer
drives the sink alone through printer_probe (printer_probe.cpp), with a
short limit on no progress; KirjuriPagesOnIppPrinters prints exact pages to
ippeveprinter taking PDF or only PWG raster, and reads what it kept back
with poppler, zbar and pwg_pages (pwg_pages.cpp, libcups' raster API).
Needs root, as CI runs.
"""

import http.server
import os
import re
import shutil
import signal
import socket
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
from page_reading import (ACCOUNT, MM, NOT_A_REFERENCE, RF, TOLERANCE, Grey, PageChecks,  # noqa: E402
                          barcodes_in, expected_barcodes, form_lines, pdf_pages, render)
from print_server import (AnswerLosingProxy, AppSocketPrinter, PrintServer, PrivateBus, free_port,  # noqa: E402
                          refused_port, wait_until)

KIRJURI = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
PROBE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
PWG_PAGES = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""

PAGE_ONE = "Tulostaa sivun  1"
ESC_STOPS = "Esc keskeyttää tulostuksen"
FORM_SIZE = len(form(b"10003"))
PROBE_FORM = 2000  # printer_probe's form size


def probe_form(n: int) -> bytes:
    """Form `n` as printer_probe writes it."""
    head = b"FORM %d\r\n" % n
    return head + b"." * (PROBE_FORM - 2 - len(head)) + b"\r\n"


def printed_references(paper: bytes):
    """The references of the whole forms on `paper`, in order, and whether a
    form was cut short behind them."""
    refs = re.findall(rb"\r\n {40}(\d+)\r\n", paper)
    return refs, len(paper) != len(refs) * FORM_SIZE


# What ippeveprinter says it is, beyond its formats: a laser printer that
# takes custom sizes from 3 x 4 in to 8.5 x 14 in, as office printers do,
# and says it can print unscaled. (ippeveprinter adds document formats of
# its own behind these; it and its clients go by the first.)
PRINTER_ATTRIBUTES = """\
ATTR mimeMediaType document-format-supported {formats}
ATTR collection media-size-supported {{
  MEMBER integer x-dimension 21000
  MEMBER integer y-dimension 29700
}},{{
  MEMBER rangeOfInteger x-dimension 7620-21590
  MEMBER rangeOfInteger y-dimension 10160-35560
}}
ATTR keyword media-supported iso_a4_210x297mm,custom_min_76.2x101.6mm,custom_max_215.9x355.6mm
ATTR keyword media-default iso_a4_210x297mm
ATTR keyword print-scaling-supported auto,auto-fit,fill,fit,none
ATTR keyword print-scaling-default auto
ATTR resolution pwg-raster-document-resolution-supported {resolutions}
ATTR keyword pwg-raster-document-type-supported {types}
"""

# ippeveprinter's command for each job: the job's attributes as it hands
# them over (IPP_*), beside the document it keeps.
JOB_ATTRIBUTES_COMMAND = """\
#!/bin/sh
env | grep -e '^IPP_' -e '^CONTENT_TYPE=' > "$1.job"
"""

def listens(pid, port):
    """Process `pid` listens on TCP `port`: a listening socket of that port
    (/proc/net/tcp, tcp6) is one of its descriptors. Another test's printer
    that was given the same free port does not count."""
    inodes = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                for row in f.readlines()[1:]:
                    fields = row.split()
                    if int(fields[1].rsplit(":", 1)[1], 16) == port and fields[3] == "0A":  # LISTEN
                        inodes.add("socket:[%s]" % fields[9])
        except FileNotFoundError:
            pass
    fds = "/proc/%d/fd" % pid
    try:
        return any(os.readlink(os.path.join(fds, fd)) in inodes for fd in os.listdir(fds))
    except OSError:
        return False


def start_ippeveprinter(test, options):
    """ippeveprinter with `options` as an ipp:// printer on 127.0.0.1,
    keeping every document it takes in a spool of its own, ended at the end
    of `test`: its URI and spool."""
    spool = tempfile.mkdtemp(prefix="ippeve-")
    test.addCleanup(shutil.rmtree, spool, True)
    bus = PrivateBus()
    test.addCleanup(bus.close)
    for _ in range(5):
        port = free_port()
        p = subprocess.Popen(["ippeveprinter", "-r", "off", "-k", "-d", spool, "-p", str(port)] + options
                             + ["probe"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True, env=bus.env)

        def end(p=p):
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
        test.addCleanup(end)
        # It listens once its printer is made; one that lost its port to
        # something started meanwhile ends, and another port is tried.
        wait_until(lambda: listens(p.pid, port) or p.poll() is not None, "ippeveprinter to answer")
        if p.poll() is None:
            return "ipp://127.0.0.1:%d/ipp/print" % port, spool
    raise AssertionError("ippeveprinter found no free port")


def laser_printer(test, formats, resolutions="300dpi,600dpi", types="black_1,sgray_8"):
    """ippeveprinter as a laser printer (PRINTER_ATTRIBUTES) taking
    `formats`, with PWG raster at `resolutions` of `types`, keeping each
    document beside its job's attributes (NAME.job): its URI and spool."""
    setup = tempfile.mkdtemp(prefix="laser-")
    test.addCleanup(shutil.rmtree, setup, True)
    conf = os.path.join(setup, "printer.conf")
    with open(conf, "w") as f:
        f.write(PRINTER_ATTRIBUTES.format(formats=formats, resolutions=resolutions, types=types))
    command = os.path.join(setup, "job-attributes")
    with open(command, "w") as f:
        f.write(JOB_ATTRIBUTES_COMMAND)
    os.chmod(command, 0o755)
    return start_ippeveprinter(test, ["-c", command, "-a", conf])


def kept_documents(spool):
    """The documents ippeveprinter kept, in the order of their jobs, each
    with the attributes of its job (a dict) once its command has run."""
    found = []
    for root, _, files in os.walk(spool):
        for name in files:
            m = re.match(r"(\d+)-.*\.(pdf|pwg)$", name)
            if m:
                found.append((int(m.group(1)), os.path.join(root, name)))
    documents = []
    for _, path in sorted(found):
        attributes = {}
        if os.path.exists(path + ".job"):
            with open(path + ".job") as f:
                attributes = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        documents.append((path, attributes))
    return documents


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

    def serve(self, seconds: float, max_jobs: int = 500, extra_conf: str = "", keeps_jobs: bool = False):
        """A server with the raw queue "forms" to a printer taking `seconds`
        a form."""
        server = PrintServer(max_jobs=max_jobs, extra_conf=extra_conf, keeps_jobs=keeps_jobs)
        self.addCleanup(server.close)
        printer = AppSocketPrinter(seconds, FORM_SIZE)
        self.addCleanup(printer.close)
        server.add_raw_queue("forms", printer.port)
        return server, printer

    def start_on(self, server: PrintServer, setting="cups:forms", through=None):
        """kirjuri on `server`, or on the socket `through` that leads to it."""
        t = self.start_wrapped([self.kirjuri], env={"KIRJURI_PRINTER": setting,
                                                    "CUPS_SERVER": through or server.socket})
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

    # ---- the recovery moment ----

    def side(self, t):
        """Row 19 from column 15: what the printer side knows."""
        return t.text()[18][14:]

    def notice(self, t):
        return t.text()[7].strip()

    def wait_settled(self, t, timeout=30):
        """Until row 19 says nothing more can come out: its words."""
        t.wait_until(lambda: self.side(t) != "" and not self.side(t).startswith("Odota"),
                     "row 19 to say nothing more can come", timeout)
        return self.side(t)

    def go_on_once_settled(self, t, printer):
        """The clerk waits until nothing more can come, reads the paper and
        goes on behind its last form, which row 19 names, as confirmed or as
        one that may have printed: row 19's words."""
        told = self.wait_settled(t)
        done, _ = printed_references(printer.paper)
        self.assertIn(done[-1].decode(), told)
        self.continue_behind(t, done[-1])
        return told

    def ended_or_recovery(self, t, timeout=60):
        """True once the recovery screen is there, False once kirjuri ended."""
        t.wait_until(lambda: RECOVERY in t.text()[16] or os.path.exists(self.status),
                     "the recovery screen or the end", timeout)
        return RECOVERY in t.text()[16]

    def assert_once_each(self, printer, refs, named=()):
        """The paper holds every reference once, in order, but a form named
        as one that may be on paper twice, which may come twice in a row."""
        on_paper, cut = printed_references(printer.paper)
        self.assertFalse(cut, "a form cut short on paper")
        kept = []
        for r in on_paper:
            if kept and kept[-1] == r and r in named:
                continue
            kept.append(r)
        self.assertEqual(kept, refs)

    def twice_named(self, causes):
        return [m.encode() for m in re.findall(r"form (\d+) was printed again by the print server", causes)]

    def three_forms_in(self, last, seconds, keeps_jobs=False):
        """A continuous run of the references 1000 to `last` to a printer
        taking `seconds` a form, three of them on paper: the references,
        the server, the printer and the terminal."""
        refs = self.write_list([r.encode() for r in references(1000, last)])
        server, printer = self.serve(seconds, keeps_jobs=keeps_jobs)
        t = self.start_on(server)
        self.continuous_run(t)
        self.wait_forms(printer, 3)
        return refs, server, printer, t

    def away_for_eight_seconds(self, keeps_jobs):
        """A continuous run; the scheduler stops, stays away for 8 s and
        comes back: the terminal, the printer, the list, and the moment it
        stopped, once the recovery screen is there."""
        refs, server, printer, t = self.three_forms_in(1029, 0.5, keeps_jobs)
        server.stop()
        stopped = time.monotonic()
        t.wait_for(RECOVERY, row=17, timeout=10)
        self.assertEqual(self.notice(t), "Tulostuspalvelin poissa")
        self.assertRegex(self.side(t), r"^Odota: lomake \d+ voi vielä tulostua$")
        return t, server, printer, refs, stopped

    def back_after_eight_seconds(self, server, stopped):
        time.sleep(max(0.0, 8.0 - (time.monotonic() - stopped)))
        server.start()
        server.run("cupsenable", "forms")

    def every_form_once(self, t, printer, refs):
        """The run ends, and every form is on paper once, but the one named
        as printed again."""
        self.assertEqual(self.wait_end(t, 90), 0)
        wait_until(lambda: len(printed_references(printer.paper)[0]) >= len(refs), "every form on paper", 30)
        time.sleep(1.0)  # nothing more comes
        causes = " ".join(r.strip() for r in self.before_exit_line(t))
        self.assert_once_each(printer, refs, self.twice_named(causes))
        self.assertNotRegex(causes, r"job \d")

    def clerk_answers_at_once(self, keeps_jobs):
        # The recovery screen asks the clerk to wait for the form that may
        # still come out; the clerk answers at once all the same, from the
        # paper. The continued run sends nothing before every job of the
        # stopped run has ended at the server: the held form behind the
        # last on paper never prints by itself, and each form is on paper
        # once.
        t, server, printer, refs, stopped = self.away_for_eight_seconds(keeps_jobs)
        done, _ = printed_references(printer.paper)
        self.continue_behind(t, done[-1])
        on_paper = len(printer.paper)
        self.back_after_eight_seconds(server, stopped)
        self.assertEqual(printer.paper[:on_paper], b"".join(form(r) for r in done))
        self.every_form_once(t, printer, refs)

    def test_SchedulerStoppedForEightSecondsTheClerkAnswersAtOnce(self):
        self.clerk_answers_at_once(keeps_jobs=False)

    def test_SchedulerThatKeepsItsJobsStoppedForEightSecondsTheClerkAnswersAtOnce(self):
        self.clerk_answers_at_once(keeps_jobs=True)

    def test_SchedulerStoppedForEightSecondsTheClerkWaitsForTheScreen(self):
        # The clerk waits until the screen says nothing more can come, then
        # reads the paper: the screen named what came out.
        t, server, printer, refs, stopped = self.away_for_eight_seconds(False)
        waiting = self.side(t)
        time.sleep(max(0.0, 7.0 - (time.monotonic() - stopped)))
        self.assertEqual(self.side(t), waiting)  # nothing is known while the server is away
        self.back_after_eight_seconds(server, stopped)
        told = self.go_on_once_settled(t, printer)
        self.assertRegex(told, r"^Viimeinen tulostunut lomake: \d+")
        self.every_form_once(t, printer, refs)

    def restarted_in_a_tenth_of_a_second(self, keeps_jobs):
        # A restart too short to see as the server gone: whatever the
        # server did with the job it was printing is seen, the run stops,
        # and going on behind the paper prints each form once.
        refs, server, printer, t = self.three_forms_in(1029, 0.3, keeps_jobs)
        server.process.send_signal(signal.SIGTERM)
        server.process.wait(10)
        time.sleep(0.1)
        server.start()
        server.run("cupsenable", "forms")
        if self.ended_or_recovery(t):
            self.go_on_once_settled(t, printer)
        self.every_form_once(t, printer, refs)

    def test_SchedulerRestartedInATenthOfASecond(self):
        self.restarted_in_a_tenth_of_a_second(keeps_jobs=False)

    def test_SchedulerThatKeepsItsJobsRestartedInATenthOfASecond(self):
        self.restarted_in_a_tenth_of_a_second(keeps_jobs=True)

    def test_HungPrinterThatResumes(self):
        # The printer stops taking bytes in the middle of a run: after the
        # limit on no progress, the recovery screen, which asks the clerk
        # to wait for the form the printer holds. The printer resumes, the
        # form comes out, and the screen names it as the last printed.
        refs, server, printer, t = self.three_forms_in(1019, 0.2)
        printer.pause()
        t.wait_for(RECOVERY, row=17, timeout=40)
        self.assertEqual(self.notice(t), "Tulostin ei vastaa")
        self.assertRegex(self.side(t), r"^Odota: lomake \d+ voi vielä tulostua$")
        held = re.search(r"lomake (\d+)", self.side(t)).group(1)
        printer.resume()
        told = self.wait_settled(t, 20)
        self.assertEqual(told, "Viimeinen tulostunut lomake: " + held)
        done, _ = printed_references(printer.paper)
        self.assertEqual(done[-1].decode(), held)
        self.continue_behind(t, done[-1])
        self.assertEqual(self.wait_end(t, 90), 0)
        wait_until(lambda: len(printed_references(printer.paper)[0]) >= len(refs), "every form on paper", 30)
        time.sleep(1.0)
        self.assert_once_each(printer, refs)

    def test_FormsPrintedPageByPageComeOutWhileTheMenuWaits(self):
        # Page by page, each form is released to the printer as soon as the
        # one before it has printed, not when the next is asked for: the
        # printer never waits for the clerk's next answer.
        refs = self.write_list([r.encode() for r in references(1000, 1004)])
        server, printer = self.serve(0.5)
        t = self.start_on(server)
        self.set_up_forms(t)
        self.type(t, "t", PAGE_ONE, row=12)
        t.send_keys("Enter")
        t.wait_for("Tulostaa sivun  2", row=12)
        t.send_keys("Enter")
        t.wait_for("Tulostaa sivun  3", row=12)
        # The third is not asked for: the first two come out all the same.
        self.wait_forms(printer, 2, timeout=10)
        self.assertEqual(printer.paper, form(refs[0]) + form(refs[1]))
        wait_until(lambda: server.jobs() == [], "nothing left at the server", 10)

    def test_RawQueueToAPrinterThatTakesNoRawTextIsRefused(self):
        # lpadmin -m raw to a driverless printer that takes PDF only: CUPS
        # would report its jobs completed with nothing on paper. Refused
        # before the first form, with what to do.
        self.write_list([b"10003"])
        server = PrintServer()
        self.addCleanup(server.close)
        uri, spool = start_ippeveprinter(self, ["-f", "application/pdf"])
        server.run("lpadmin", "-p", "forms", "-E", "-v", uri, "-m", "raw")
        t = self.start_on(server)
        self.set_up_forms(t)
        self.type(t, "t", PAGE_ONE, row=12)
        t.send_keys("Enter")
        t.wait_for(RECOVERY, row=17)
        self.assertEqual(self.notice(t), "Tulostin hylkäsi työn")
        self.assertEqual(server.jobs(), [])
        self.assertEqual(self.quit_from_recovery(t), 0)
        causes = " ".join(r.strip() for r in self.before_exit_line(t) if r.strip())
        self.assertIn("kirjuri: printer cups:forms: the raw queue forms feeds %s, which takes no raw text "
                      "(application/pdf): give the queue a driver (lpadmin -p forms -m everywhere) or name "
                      "the printer itself (KIRJURI_PRINTER=%s)" % (uri, uri), causes)
        self.assertEqual(kept_documents(spool), [])

    def test_JobWhoseAnswerWasLostIsFoundAndTakenBack(self):
        # The answer to a job is lost on its way back, after the scheduler
        # took the job. The job is found by its name and taken back with
        # the run's others, so that it is not left in the queue to print
        # once the run goes on behind the last form on paper.
        refs = self.write_list([r.encode() for r in references(1000, 1029)])
        server, printer = self.serve(0.5)
        proxy = AnswerLosingProxy(server.socket)
        self.addCleanup(proxy.close)
        t = self.start_on(server, through=proxy.socket)
        self.continuous_run(t)
        self.wait_forms(printer, 2)
        proxy.arm()
        t.wait_for(RECOVERY, row=17, timeout=10)
        # What is on paper now is what the clerk reads; the printer takes
        # nothing more until the run goes on.
        printer.pause()
        self.assertTrue(proxy.lost.is_set())
        # (A job left behind would wait for the printer for ever now.)
        wait_until(lambda: server.jobs() == [], "the run's jobs taken back", 5)
        stopped = printer.paper
        done, _ = printed_references(stopped)
        self.assertEqual(done, refs[:len(done)])
        self.continue_behind(t, done[-1])
        printer.resume()
        self.assertEqual(self.wait_end(t, 60), 0)
        rest = b"".join(form(r) for r in refs[len(done):])
        wait_until(lambda: len(printer.paper) >= len(stopped) + len(rest), "the rest on paper", 30)
        wait_until(lambda: server.jobs() == [], "the last job to finish")
        self.assertEqual(printer.paper[len(stopped):], rest)
        # The cause, its rows joined: a closed connection in words.
        told = " ".join(r.strip() for r in self.before_exit_line(t) if r.strip())
        self.assertIn("the job: lost the print server (the connection was closed)", told)

    def test_EscWhileTheSchedulerAnswersNothing(self):
        # The scheduler stops answering (stopped: its socket still takes
        # connections, nothing answers them) while the run waits on it. Esc
        # gives the recovery screen within the first try at taking the jobs
        # back, which tells the clerk to wait for the forms that may still
        # print; the keys work, and at the end each such form is named
        # once, by its reference.
        self.write_list([r.encode() for r in references(1000, 1029)])
        server, printer = self.serve(0.3)
        t = self.start_on(server)
        self.continuous_run(t)
        self.wait_forms(printer, 3)
        os.kill(server.process.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, server.process.pid, signal.SIGCONT)
        time.sleep(0.5)  # kirjuri waits for an answer
        t.send_keys("Escape")
        sent = time.monotonic()
        t.wait_for(RECOVERY, row=17, timeout=20)
        took = time.monotonic() - sent
        self.assertLess(took, 4.0, "the recovery screen came %.1f s after Esc" % took)
        self.assertRegex(t.text()[18], r"^ {14}Odota: lomak(e|keet) .* tulost")
        self.assertEqual(t.text()[7].strip(), "Keskeytetty Esc:llä")
        sent = time.monotonic()
        self.assertEqual(self.quit_from_recovery(t), 0)
        self.assertLess(time.monotonic() - sent, 4.0)
        told = " ".join(r.strip() for r in self.before_exit_line(t) if r.strip())
        still = re.findall(r"form (\d+) may still print: the print server could not be asked to take it back", told)
        self.assertTrue(still, told)
        self.assertEqual(len(still), len(set(still)), told)
        self.assertNotRegex(told, r"job \d")

    def test_QueueClearedInTheMiddleOfARunIsAFailure(self):
        # The server keeps no job history (PreserveJobHistory Off), so the
        # cleared jobs are gone at once: the run stops on the recovery
        # screen, not at a normal end, and the cause says who ended them.
        refs = self.write_list([r.encode() for r in references(1000, 1029)])
        server, printer = self.serve(0.3)
        t = self.start_on(server)
        self.continuous_run(t)
        self.wait_forms(printer, 3)
        server.run("cancel", "-a", "forms")
        t.wait_for(RECOVERY, row=17, timeout=10)
        self.assertEqual(server.jobs(), [])
        done, _ = printed_references(printer.paper)
        self.assertEqual(done, refs[:len(done)])
        self.assertLess(len(done), len(refs))
        self.assertEqual(self.quit_from_recovery(t), 0)
        causes = [r for r in self.before_exit_line(t) if r.startswith("kirjuri:")]
        self.assertTrue(causes, "no cause line")
        self.assertRegex(causes[0], r"^kirjuri: printer cups:forms: form \d+ was cancelled on the server by a user$")

    def test_JobTheSchedulerCancelsItselfIsNamedAsItsCancel(self):
        # CUPS cancels a job that prints longer than MaxJobTime and gives it
        # the reason job-canceled-by-user, as it does every cancel: the run
        # stops on the recovery screen, and the cause gives the server's
        # words, not a user's cancel.
        refs = self.write_list([r.encode() for r in references(1000, 1009)])
        server, printer = self.serve(6.0, extra_conf="MaxJobTime 1\n")
        t = self.start_on(server)
        self.continuous_run(t)
        t.wait_for(RECOVERY, row=17, timeout=30)
        done, _ = printed_references(printer.paper)
        self.assertLess(len(done), len(refs))
        self.assertEqual(self.quit_from_recovery(t), 0)
        causes = " ".join(r.strip() for r in self.before_exit_line(t))
        self.assertRegex(causes, r"kirjuri: printer cups:forms: form \d+ was cancelled on the server: "
                                 r"(Canceling|Marking) stuck job")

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
        server.add_raw_queue("gone", refused_port(self))
        lines, took = self.probe(server, "cups:gone", 1500, 5)
        self.assertEqual(self.failure(lines), 24, lines)
        self.assertLess(took, 10)
        self.assertTrue(self.causes(lines)[0].startswith("printer cups:gone: no progress for 1500 ms"), lines)
        self.assertEqual(server.jobs(), [])

    def test_BreakEndsAWaitWithinASecond(self):
        server = self.server()
        server.add_raw_queue("gone", refused_port(self))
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
            ("ipp://127.0.0.1:%d/ipp/print" % refused_port(self), 68, None),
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

    def test_AddressThatAnswersNotFoundHasNoSuchQueue(self):
        # An HTTP server at the address that has nothing at the path (a
        # printer's web pages, say) answers 404: no such queue, not a lost
        # server.
        class NotFound(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length") or 0))
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass
        web = http.server.ThreadingHTTPServer(("127.0.0.1", 0), NotFound)
        threading.Thread(target=web.serve_forever, daemon=True).start()
        self.addCleanup(web.server_close)
        self.addCleanup(web.shutdown)
        uri = "ipp://127.0.0.1:%d/ipp/forms" % web.server_address[1]
        lines, _ = self.probe(self.server(), uri, 5000, 1)
        self.assertEqual(self.failure(lines), 68, lines)
        self.assertEqual(self.causes(lines), ["printer %s: the printer has no such queue (HTTP 404 Not Found)" % uri])

    def test_DefaultDestinationIsTheServersDefault(self):
        server = self.server()
        printer = self.printer(0)
        server.add_raw_queue("forms", printer.port, default=True)
        lines, _ = self.probe(server, "cups:", 1500, 3)
        self.assertIn("closed", lines)
        wait_until(lambda: len(printer.paper) >= 3 * PROBE_FORM, "three forms")
        self.assertEqual(printer.paper.count(b"FORM "), 3)

    def test_CancelLetsThePrintingFormFinishAndSendsNoMore(self):
        # A form is released to the printer before its write returns: at the
        # stop the last one sent is either not started yet, and taken back,
        # or printing, and it finishes whole (cut off inside, it would be
        # garbled). Nothing comes behind it, and nothing of the run is left
        # at the server.
        server = self.server()
        printer = self.printer(1.0)
        server.add_raw_queue("forms", printer.port)
        lines, _ = self.probe(server, "cups:forms", 5000, 3, "cancel-after", 2)
        self.assertIn("cancelled", lines)
        self.assertEqual(server.jobs(), [])
        time.sleep(1.5)
        self.assertIn(printer.paper, (probe_form(1), probe_form(1) + probe_form(2)))

    def ippeveprinter(self, formats):
        """ippeveprinter taking `formats`, keeping every document in its
        spool; its ipp:// URI and spool."""
        return start_ippeveprinter(self, ["-c", "/bin/true", "-f", formats, "-M", "Test", "-m", "Printer"])

    def test_IppPrinters(self):
        # A raw printer, and one that takes no raw text, on one server.
        server = self.server()
        with self.subTest("raw"):
            self.raw_bytes_exactly(server)
        with self.subTest("no raw text"):
            self.no_raw_text(server)


    def test_IppsPrinterIsTrustedAtFirstUseAndRefusedOnceItsCredentialsChange(self):
        # As a user (root's credentials are the scheduler's): the printer's
        # credentials are remembered in the user's home at first use; a
        # printer at that address with other credentials is refused, 70.
        home = tempfile.mkdtemp(prefix="home-")
        self.addCleanup(shutil.rmtree, home, True)
        os.chmod(home, 0o777)

        def probe(uri):
            r = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", PROBE,
                                uri, "5000", "1"], env={"HOME": home, "PATH": os.environ["PATH"]},
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=30)
            return r.stdout.splitlines()

        def printer(keys):
            uri, _ = start_ippeveprinter(self, ["-K", keys, "-c", "/bin/true", "-f", "application/vnd.cups-raw"])
            return uri.replace("ipp://", "ipps://")
        first, second = (tempfile.mkdtemp(prefix="keys-") for _ in range(2))
        for keys in (first, second):
            self.addCleanup(shutil.rmtree, keys, True)
        uri = printer(first)
        for _ in range(2):
            lines = probe(uri)
            self.assertIsNone(self.failure(lines), lines)
            self.assertIn("closed", lines)
        self.assertEqual(os.listdir(os.path.join(home, ".cups", "ssl")), ["127.0.0.1.crt"])
        other = printer(second)
        lines = probe(other)
        self.assertEqual(self.failure(lines), 70, lines)
        self.assertRegex(self.causes(lines)[0], r"^printer %s: the printer's credentials changed since they were "
                         r"first trusted" % re.escape(other))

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
        server.add_driver_queue("laser", uri)
        lines, _ = self.probe(server, "cups:laser", 5000, 1)
        self.assertEqual(self.failure(lines), 68, lines)
        self.assertRegex(self.causes(lines)[0], r"^printer cups:laser: takes no raw text \(.*application/pdf")



class KirjuriPagesOnIppPrinters(PageChecks, KirjuriSteps, harness.WrappedProgramTest):
    """A continuous run to a driverless printer that takes no raw text: the
    alignment page and every form as one exact page, with the offset and
    the bank barcode, as the printer kept them."""

    kirjuri = KIRJURI
    OFFSET = "2,5;-1,25"
    DX, DY = 2.5 * MM, -1.25 * MM
    REFS = references(1000, 1003) + [RF, NOT_A_REFERENCE]
    PAGE = (21000, 30480)  # form type 1: 210 mm x 12 in, in hundredths of a mm

    def run_to(self, setting, env=None):
        """The alignment page, then the whole list without asking, to
        `setting`; kirjuri has ended."""
        self.write_list([r.encode() for r in self.REFS])
        t = self.start_wrapped([self.kirjuri], env=dict(env or {}, KIRJURI_PRINTER=setting,
                                                        KIRJURI_OFFSET=self.OFFSET, KIRJURI_ACCOUNT=ACCOUNT))
        t.wait_for(FORM_MENU, row=19)
        self.set_up_forms(t)
        t.send_keys("Enter")  # the alignment page
        self.type(t, "t", PAGE_ONE, row=12)
        t.send_keys("T", "Enter")
        # A run that stops on the recovery screen is left, so that the
        # failure names its cause.
        t.wait_until(lambda: t.dead() or os.path.exists(self.status) or RECOVERY in t.capture()[16],
                     "the run to end", 60)
        if RECOVERY in t.capture()[16]:
            self.quit_from_recovery(t)
        self.assertEqual(self.wait_end(t, 60), 0)
        rows = self.before_exit_line(t)
        self.assertFalse([r for r in rows if r.startswith("kirjuri:")], "\n".join(rows[-8:]))

    def kept(self, spool, content_type):
        """Every page the printer kept, with its job's attributes: one job
        of `content_type` a page, each of the page's own size, unscaled."""
        pages = 1 + len(self.REFS)
        wait_until(lambda: len([d for d in kept_documents(spool) if d[1]]) >= pages, "every job printed", 60)
        documents = kept_documents(spool)
        self.assertEqual(len(documents), pages)
        for path, attributes in documents:
            self.assertEqual(attributes.get("CONTENT_TYPE"), content_type, path)
            self.assertEqual(attributes.get("IPP_PRINT_SCALING"), "none", path)
            self.assertIn("media-size={x-dimension=%d y-dimension=%d}" % self.PAGE,
                          attributes.get("IPP_MEDIA_COL", ""), path)
        return [path for path, _ in documents]

    def test_PdfPagesToAPrinterThatTakesPdf(self):
        uri, spool = laser_printer(self, "application/pdf,image/pwg-raster,application/octet-stream")
        self.run_to(uri)
        for number, pdf in enumerate(self.kept(spool, "application/pdf"), 1):
            with self.subTest(page=number):
                self.expect_pdf_page(pdf, 1, form_lines(number, self.REFS), expected_barcodes(number, self.REFS),
                                     self.DX, self.DY)

    def queue_with_a_driver(self):
        """The laser printer (PDF) behind a CUPS queue "laser" made with its
        driver, the server's default destination: the server and the
        printer's spool."""
        uri, spool = laser_printer(self, "application/pdf,application/octet-stream")
        server = PrintServer()
        self.addCleanup(server.close)
        server.add_driver_queue("laser", uri)
        server.run("lpadmin", "-d", "laser")
        return server, spool

    def pages_through_the_queue(self, server, spool, setting, already=0):
        """A run to `setting` on `server`: the PDF pages the printer kept
        for it (behind the `already` it kept before), each checked as the
        form it is. CUPS passes the pages on through its own filters, which
        keep them unscaled; its media sizes are whole points, so the
        printer's page may be a fraction of a point narrower, the page
        centred on it."""
        self.run_to(setting, {"CUPS_SERVER": server.socket})
        pages = 1 + len(self.REFS)
        wait_until(lambda: len([d for d in kept_documents(spool) if d[1]]) >= already + pages,
                   "every job printed", 60)
        documents = kept_documents(spool)[already:]
        self.assertEqual(len(documents), pages)
        for number, (pdf, _) in enumerate(documents, 1):
            with self.subTest(setting=setting, page=number):
                self.expect_pdf_page(pdf, 1, form_lines(number, self.REFS), expected_barcodes(number, self.REFS),
                                     self.DX, self.DY, paper_delta=0.3)
        return [pdf for pdf, _ in documents]

    def test_PdfPagesThroughACupsQueueWithADriver(self):
        server, spool = self.queue_with_a_driver()
        self.pages_through_the_queue(server, spool, "cups:laser")

    def test_UnsetPrinterGivesTheDefaultQueuesPages(self):
        # Unset, with no printer device: the server's default queue, with
        # exactly the pages that naming it gives (paper, words, barcodes).
        if any(os.path.exists(d) for d in ("/dev/usb/lp0", "/dev/lp0")):
            self.skipTest("this machine has a printer device, which comes first")
        server, spool = self.queue_with_a_driver()
        named = self.pages_through_the_queue(server, spool, "cups:laser")
        unset = self.pages_through_the_queue(server, spool, None, already=len(named))
        for number, (a, b) in enumerate(zip(named, unset), 1):
            with self.subTest(page=number):
                self.assertEqual(pdf_pages(b), pdf_pages(a))
                height = pdf_pages(a)[0][1]
                self.assertEqual(self.barcodes(b, 1, height, self.DX, self.DY),
                                 self.barcodes(a, 1, height, self.DX, self.DY))

    def test_PwgRasterPagesToAPrinterThatTakesOnlyPwgRaster(self):
        # 300 dpi of those offered. Each page's ink is where poppler draws
        # the same page of a PDF file (whose words the PDF cases check in
        # their cells), character by character within 0.5 pt; nothing else
        # is inked but the barcode in its band, which zbar reads.
        uri, spool = laser_printer(self, "image/pwg-raster,application/octet-stream",
                                   resolutions="150dpi,300dpi,600dpi", types="black_1,sgray_8,srgb_8")
        self.run_to(uri)
        rasters = self.kept(spool, "image/pwg-raster")
        self.run_to("forms.pdf")
        pdf = os.path.join(self.dir, "forms.pdf")
        dpi = 300
        for number, raster in enumerate(rasters, 1):
            with self.subTest(page=number):
                prefix = os.path.join(self.dir, "page%d" % number)
                info = subprocess.run([PWG_PAGES, raster, prefix], capture_output=True, text=True, check=True)
                self.assertEqual(info.stdout.split(),
                                 "page 1 2480 3600 300 300 18 8 595 864".split())  # 18: sgray
                page = Grey(prefix + "-1.pgm")
                drawn = Grey(render(pdf, number, dpi, prefix + "-pdf"))
                self.expect_ink_in_cells(page, drawn, form_lines(number, self.REFS), dpi, number)
                self.assertEqual(barcodes_in(prefix + "-1.pgm"), expected_barcodes(number, self.REFS))

    def expect_ink_in_cells(self, page, drawn, lines, dpi, number):
        """Every character's ink on `page` is where `drawn` has it, within
        the tolerance, inside its cell moved by the offset; all other ink
        is in the band, centred where `drawn` has its barcode."""
        px = dpi / 72
        slack = int(TOLERANCE * px)
        cells = bytearray(page.width * page.height)  # 1: in a character's cell
        for line, (column, text) in lines.items():
            for i, ch in enumerate(text):
                if ch == " ":
                    continue
                x0 = round(((column - 1 + i) * 7.2 + self.DX) * px)
                y0 = round(((line - 1) * 12 + self.DY) * px)
                x1, y1 = round(x0 + 7.2 * px), round(y0 + 12 * px)
                x0, y0, x1, y1 = max(x0 - slack, 0), max(y0 - slack, 0), x1 + slack, y1 + slack
                _, got = page.ink(x0, y0, x1, y1)
                _, want = drawn.ink(x0, y0, x1, y1)
                what = "page %d line %d %r" % (number, line, ch)
                self.assertIsNotNone(got, what)
                for g, w in zip(got, want):
                    self.assertLessEqual(abs(g - w), TOLERANCE * px, what)
                for y in range(y0, y1):
                    cells[y * page.width + x0:y * page.width + x1] = b"\1" * (x1 - x0)
        in_cells = (int.from_bytes(page.dark, "big") & int.from_bytes(cells, "big")).bit_count()
        band_top = round((12 * 72 - 78 + self.DY) * px)
        _, want = drawn.ink(0, band_top, drawn.width, drawn.height)
        if not expected_barcodes(number, self.REFS):
            total, _ = page.ink(0, 0, page.width, page.height)
            self.assertEqual(total, in_cells, "page %d: ink outside the cells" % number)
            return
        above, _ = page.ink(0, 0, page.width, band_top)
        self.assertEqual(above, in_cells, "page %d: ink outside the cells" % number)
        _, got = page.ink(0, band_top, page.width, page.height)
        # The same symbol as the PDF page's, 3 dots a module: the same
        # edges, top and bottom, at the label column of the model form.
        for g, w in zip(got, want):
            self.assertLessEqual(abs(g - w), TOLERANCE * px, "page %d: the symbol's box" % number)
        self.assertGreaterEqual(got[2] - got[0] + 1, 70 * MM * px)
        self.expect_symbol_placed(got, dpi, self.DX, "page %d" % number)

    def alignment_page_fails(self, uri, spool, cause):
        """The alignment page to `uri` gives the recovery screen; after the
        end, `cause` is the one cause line, and the printer kept nothing."""
        self.write_list([b"10003"])
        t = self.start_wrapped([self.kirjuri], env={"KIRJURI_PRINTER": uri})
        t.wait_for(FORM_MENU, row=19)
        self.set_up_forms(t)
        t.send_keys("Enter")  # the alignment page
        t.wait_for(RECOVERY, row=17)
        self.assertEqual(self.quit_from_recovery(t), 0)
        # The one line, wrapped at 80 (where the capture loses a blank at
        # the end of a row).
        rows = [r for r in self.before_exit_line(t) if r.strip()]
        self.assertEqual("".join(rows).replace(" ", ""), cause.replace(" ", ""))
        self.assertEqual(kept_documents(spool), [])
        t.close()

    def test_PrinterWithoutThePagesSizeRefusesTheJob(self):
        # ippeveprinter as it comes takes no custom size: the first job is
        # refused, and the printer's words are the cause.
        uri, spool = start_ippeveprinter(self, ["-c", "/bin/true", "-f", "application/pdf"])
        self.alignment_page_fails(uri, spool, "kirjuri: printer %s: the job: Unsupported media-col collection value."
                                  % uri)

    def test_PrinterThatTakesNeitherFailsWithItsFormats(self):
        cases = [
            ("image/jpeg,application/octet-stream", "black_1,sgray_8", "image/jpeg"),
            ("image/pwg-raster,application/octet-stream", "black_1,srgb_8", "image/pwg-raster"),
        ]
        for formats, types, named in cases:
            with self.subTest(formats=formats, types=types):
                uri, spool = laser_printer(self, formats, types=types)
                self.alignment_page_fails(uri, spool, "kirjuri: printer %s: takes neither PDF nor PWG raster of "
                                          "8-bit grey (%s)" % (uri, named))


if __name__ == "__main__":
    unittest.main()
