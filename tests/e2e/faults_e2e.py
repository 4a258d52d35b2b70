"""Both programs under faults, bad input and load, end to end: a printer at
a dot-matrix printer's pace that goes away in the middle of a form, a list
file changed under a run or holding it, 100 KB pasted into a prompt,
storms of window resizes, and a terminal that goes away at every kind of
wait. The tools are in fault_tools.py.

    python3 faults_e2e.py PROGRAM [LaskuriFaults.test_NAME | KirjuriFaults.test_NAME ...]
"""

import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fault_tools import (FORM_SIZE, NOTICE, QUIT, FaultTest, PacedPrinter, ResizeStorm,  # noqa: E402
                         Throttle, forms, long_references, process_state, resume, session_members)
from harness import Tmux, bytes_read, form, references  # noqa: E402
from kirjuri_steps import ACTION, FORM_MENU, PATH, RECOVERY, KirjuriSteps, append  # noqa: E402

FaultTest.program = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""

# laskuri
FIRST = "Anna ensimmäinen viitenumero..:"
LAST = "Anna viimeinen viitenumero....:"
DESTINATION = "Tulostus Ruudulle/Tiedostoon..:"
TOO_MANY = "Lukumäärä ei saa olla suurempi kuin 32000. Paina Enter"
RULE = "─" * 80
# kirjuri
BAD_PATH = "Virheellinen tiedostonimi tai polku. Paina Enter"
PAGE_ONE = "Tulostaa sivun  1"
ESC_STOPS = "Esc keskeyttää tulostuksen"


class LaskuriFaults(FaultTest):
    def start(self) -> Tmux:
        t = self.start_wrapped([self.program])
        t.wait_for(FIRST, row=12)
        return t

    def to_destination(self, t: Tmux, first="1", last="32000"):
        self.type(t, first, LAST, row=13)
        self.type(t, last, DESTINATION, row=14)

    def to_too_many(self, t: Tmux):
        """From the first prompt to the plain line reading after a run
        that is too long."""
        self.type(t, "1", LAST, row=13)
        self.type(t, "99999", TOO_MANY, row=14)

    # ---- a paste ----
    def test_PasteIntoThePrompts(self):
        # The line editor's prompt and the plain line reading of "Paina
        # Enter": the whole paste is taken, the memory stays small, and Esc
        # still does what it does there.
        t = self.start()
        pid = self.program_pid(t)
        self.paste_at_a_prompt(t, pid, quit_row=12)
        self.type(t, "e", FIRST, row=12)
        self.to_too_many(t)
        self.paste_at_the_line_reading(t, pid, row=14)
        t.send_keys("Enter")
        t.wait_for(FIRST, row=12)
        t.send_keys("Escape")
        t.wait_for(QUIT, row=12)
        t.send_text("k")
        t.send_keys("Enter")
        self.assertEqual(self.wait_end(t), 0)

    # ---- resize storms ----
    def test_ResizeStormAtAPrompt(self):
        t = self.start()
        t.send_text("123")
        t.wait_for(FIRST + " 123", row=12)
        self.storm(t, self.program_pid(t), 1.0, t.cells())
        self.type(t, "", LAST, row=13)  # and it goes on

    def test_ResizeStormDuringARun(self):
        # The answers typed ahead and the run of 1..32000 inside a storm on
        # a heavily loaded machine (the program gets a few per cent of a
        # core, so the run lasts through the storm); the last screen and
        # the file come out exact.
        refs = references(1, 32000)
        cases = {
            "screen": (["r"], "RUUDULLE", [" " * 19 + r for r in refs[-9:]]),
            "file": (["t", "refs.txt", "Enter"], "REFS.TXT",
                     ["", "", " " * 9 + "Tulostan viitenumerot tiedostoon. Hetkinen..", "",
                      " " * 9 + "Voit tulostaa tiedoston REFS.TXT",
                      " " * 9 + "viitesiirtolomakkeelle ohjelmalla KIRJURI", "", "", ""]),
        }
        for destination, (keys, shown, viewport) in cases.items():
            with self.subTest(destination=destination):
                t = self.start()
                pid = self.program_pid(t)
                throttle = Throttle(pid)
                throttle.start()
                for key in ["1", "Enter", "32000", "Enter"] + keys + ["k", "Enter"]:
                    if len(key) > 1 and key != "Enter":
                        t.send_text(key)
                    else:
                        t.send_keys(key)
                # The storm once the answers are taken: keys that come while
                # the window is too small are dropped.
                under_way = re.compile(r" {19}\d+|.*Tulostan viitenumerot.*")
                t.wait_until(lambda: any(under_way.fullmatch(r.rstrip()) for r in t.capture()[11:21]),
                             "the run under way")
                storm = ResizeStorm(t, pid, 2.0)
                storm.start()
                storm.join()
                throttle.stop()
                self.assertEqual(self.wait_end(t), 0)
                expected = (["", "",
                             " " * 19 + "Alkunumero...........: 1",
                             " " * 19 + "Loppunumero..........: 32000",
                             " " * 19 + "Viitteiden määrä kpl.: 32000",
                             " " * 19 + "Tulostus.............: " + shown, "",
                             " " * 24 + "Ok ? (k/e) k", "", RULE, ""]
                            + viewport + ["", RULE, "", "", ""])
                self.assert_last_screen(t, expected)
                if destination == "file":
                    with open(os.path.join(self.dir, "REFS.TXT"), "rb") as f:
                        self.assertEqual(f.read(), "".join(r + "\r\n" for r in refs).encode())
                t.close()

    # ---- the terminal going away ----
    def test_HangupAtEveryWait(self):
        # The line editor's prompt, the destination question's single keys,
        # the plain line reading of "Paina Enter".
        waits = {
            "prompt": lambda t: (t.send_text("12"), t.wait_for(FIRST + " 12", row=12)),
            "destination question": lambda t: self.to_destination(t, "1", "99"),
            "plain line reading": self.to_too_many,
        }
        for wait, reach in waits.items():
            with self.subTest(wait=wait):
                self.hang_up_at(lambda t: (t.wait_for(FIRST, row=12), reach(t)) and None)

    def test_HangupDuringAScreenRun(self):
        # The program stopped right after it has read the answer that starts
        # the run, and the terminal gone before it goes on: the run is under
        # way when the hang-up comes. (On a machine busy enough the program
        # can end the run before it is stopped; that attempt is tried again.)
        def reach(t):
            t.wait_for(FIRST, row=12)
            self.to_destination(t, "1", "32000")
            t.send_keys("r")
            t.wait_for("Ok ? (k/e)", row=8)
            pid = self.program_pid(t)
            self.stopped_inside(t, pid, "k", "Enter")
            return lambda: resume(pid, after_hangup=True)
        self.hang_up_at(reach, attempts=3)


class KirjuriFaults(KirjuriSteps, FaultTest):
    kirjuri = FaultTest.program

    def continuous_run(self, t: Tmux):
        """From the form menu into a continuous run of REFS.TXT."""
        self.set_up_forms(t)
        self.type(t, "t", PAGE_ONE, row=12)
        t.send_keys("T", "Enter")
        t.wait_for(ESC_STOPS, row=16)

    def continue_behind(self, t: Tmux, reference: bytes):
        """On the recovery screen: `reference` named, and the rest printed
        without asking."""
        self.type(t, reference.decode(), PAGE_ONE, row=12)
        t.send_keys("T", "Enter")

    def wait_paper(self, t: Tmux, printer: PacedPrinter, expected: bytes):
        """Until the paper holds as much as `expected`, and then nothing
        more is on the way; it must be `expected`."""
        t.wait_until(lambda: len(printer.paper) >= len(expected) and printer.pending() == 0,
                     "%d bytes on the paper (%d there)" % (len(expected), len(printer.paper)), 60)
        self.assertEqual(printer.paper, expected)

    def stalled_run(self, printer: PacedPrinter, count: int):
        """A continuous run to `printer` that stalls once `count` forms are
        on the paper: it waits with the program sleeping and the pipe as
        it is, five looks in a row. The tmux and the program's process."""
        t = self.start(printer.path)
        pid = self.program_pid(t)
        self.continuous_run(t)
        t.wait_until(lambda: len(printer.paper) >= count * FORM_SIZE, "%d forms" % count)
        printer.pause()
        seen = []

        def settled():
            seen.append((process_state(pid), printer.pending()))
            last = seen[-5:]
            return len(last) == 5 and last[-1][0] == "S" and all(s == last[-1] for s in last)
        t.wait_until(settled, "the program to wait for the printer")
        return t, pid

    # ---- the printer ----
    def test_EscStopsAPrinterThatTakesNothingWithinASecond(self):
        # A dot-matrix printer on a FIFO that stops reading holds the
        # program in its write: Esc stops the run all the same, within a
        # second, with the printer still taking nothing. What was written
        # comes out once it reads again (the last form cut short, or
        # whole); the run goes on behind the last whole form, each line
        # once.
        refs = self.write_list([r.encode() for r in references(1000, 1039)])
        printer = self.printer(5000)
        t, pid = self.stalled_run(printer, 5)
        written = len(printer.paper) + printer.pending()
        t.send_keys("Escape")
        sent = time.monotonic()
        t.wait_for(RECOVERY, row=17, timeout=10)
        took = time.monotonic() - sent
        self.assertLess(took, 2.0, "the recovery screen came %.1f s after Esc" % took)
        self.assertEqual(len(printer.paper) + printer.pending(), written, "nothing more went to the printer")
        printer.resume()
        t.wait_until(lambda: len(printer.paper) >= written and printer.pending() == 0, "the written bytes on paper")
        stopped = bytes(printer.paper)
        whole = len(stopped) // FORM_SIZE
        self.assertEqual(stopped[:whole * FORM_SIZE], forms(refs[:whole]))
        self.continue_behind(t, refs[whole - 1])
        self.assertEqual(self.wait_end(t), 0)
        self.wait_paper(t, printer, stopped + forms(refs[whole:]))

    def test_TwoEscsStopTheRunAndTheRecoveryQuestionWaits(self):
        # The second Esc, typed before the recovery screen was drawn, does
        # not answer it: the question waits for the user.
        self.write_list([r.encode() for r in references(1000, 1099)])
        printer = self.printer(20000)
        t = self.start(printer.path)
        self.continuous_run(t)
        t.wait_until(lambda: len(printer.paper) >= 2 * FORM_SIZE, "two forms")
        t.send_keys("Escape", "Escape")
        t.wait_for(RECOVERY, row=17)
        time.sleep(1.0)
        self.assertIn(RECOVERY, t.text()[16])
        self.assertNotIn(FORM_MENU, t.screen())

    def test_PrinterGoneInTheMiddleOfAForm(self):
        # The printer's reader closes half-way through the fifth form: the
        # recovery screen; while the printer is away a named reference
        # comes back to it; once it is back the run goes on behind the
        # fourth form. Only the fifth, cut short, is printed twice.
        refs = self.write_list([r.encode() for r in references(1000, 1029)])
        printer = self.printer(5000)
        cut = 4 * FORM_SIZE + FORM_SIZE // 2
        printer.go_away_at(cut)
        t = self.start(printer.path)
        self.continuous_run(t)
        t.wait_for(RECOVERY, row=17)
        torn = forms(refs[:4]) + form(refs[4])[:FORM_SIZE // 2]
        self.assertEqual(printer.paper, torn)
        self.continue_behind(t, refs[3])
        t.wait_for(RECOVERY, row=17)  # no printer to open
        printer.come_back()
        self.continue_behind(t, refs[3])
        self.assertEqual(self.wait_end(t), 0)
        self.wait_paper(t, printer, torn + forms(refs[4:]))

    # ---- the list file changed under the run, or holding it ----
    def test_ListFileChangedUnderTheRun(self):
        # A list of 20000 references, several times what is read of it at a
        # time, changed while the run waits for the printer after three
        # forms. Cut short in the middle of a line, or grown by a line
        # without its end, it is a failure: the run prints the lines it had
        # read whole and shows the recovery screen; named the last good form
        # there, it goes on behind it in the file as it now is, and the cause
        # is told below the last screen. Grown by whole lines, or replaced by
        # another file under its name, it is printed to its end as it is
        # read, and nothing is told.
        refs = long_references(20000)
        data = b"".join(r + b"\r\n" for r in refs)
        cut = 12000 * 22 + 7
        half = refs[0][:7]
        more = long_references(20010)[20000:]
        cases = {
            "cut short": (lambda path: os.truncate(path, cut), refs[:12000] + [refs[12000][:7]],
                          "it was %d bytes when it was opened, now %d" % (len(data), cut)),
            "grown by a line without its end": (lambda path: append(path, half), refs + [half],
                                                "it grew from %d to %d bytes and its last line has no line end"
                                                % (len(data), len(data) + len(half))),
            "grown by whole lines": (lambda path: append(path, b"".join(r + b"\r\n" for r in more)),
                                     refs + more, None),
            "replaced": (lambda path: (self.write_list(long_references(10), "NEW.TXT"),
                                       os.replace(os.path.join(self.dir, "NEW.TXT"), path)), refs, None),
        }
        for change, (act, list_now, cause) in cases.items():
            with self.subTest(change=change):
                path = os.path.join(self.dir, "REFS.TXT")
                with open(path, "wb") as f:
                    f.write(data)
                printer = PacedPrinter(os.path.join(self.dir, "printer-" + change.replace(" ", "-")), 5000)
                self.addCleanup(printer.close)
                t, _ = self.stalled_run(printer, 3)
                act(path)
                printer.resume(rate=None)
                if cause:
                    t.wait_for(RECOVERY, row=17, timeout=60)
                    t.wait_until(lambda: printer.pending() == 0, "the printer to take what it was given")
                    stopped = printer.paper
                    done = len(stopped) // len(form(refs[0]))
                    self.assertEqual(stopped, forms(refs[:done]), "a form that is not the list's")
                    self.assertGreaterEqual(done, 3)
                    self.assertLess(done, len(list_now), "the run did not stop at the change")
                    self.continue_behind(t, refs[done - 1])
                    self.assertEqual(self.wait_end(t, timeout=60), 0)
                    self.wait_paper(t, printer, stopped + forms(list_now[done:]))
                    self.assertEqual(self.causes_told(t), ["file REFS.TXT: changed while it was read: " + cause])
                else:
                    self.assertEqual(self.wait_end(t, timeout=60), 0)
                    self.wait_paper(t, printer, forms(list_now))
                    self.assertEqual(self.causes_told(t), [])
                t.close()

    def test_EscEndsAWaitForTheList(self):
        # The list a FIFO that gives two references and then /dev/zero's
        # bytes, one line of NULs that never ends, or nothing more, its
        # writer silent: the continuous run prints the two, then reads on or
        # waits. Esc gives the recovery screen, with nothing more printed.
        refs = [b"10003", b"10016"]
        paper = os.path.join(self.dir, "paper.prn")
        path = os.path.join(self.dir, "REFS.TXT")

        def on_paper() -> bytes:
            with open(paper, "rb") as f:
                return f.read()
        for endless in (True, False):
            with self.subTest(list="/dev/zero behind them" if endless else "a silent writer"):
                os.mkfifo(path)
                pipe = os.open(path, os.O_RDWR)  # open across the list-file check
                zeros = None
                try:
                    os.write(pipe, b"".join(r + b"\r\n" for r in refs))
                    if endless:
                        zeros = subprocess.Popen(["cat", "/dev/zero"], stdout=pipe)
                    t = self.start(paper)
                    pid = self.program_pid(t)
                    self.continuous_run(t)
                    t.wait_until(lambda: os.path.exists(paper) and on_paper() == forms(refs), "the two forms")
                    if endless:
                        t.wait_until(lambda: bytes_read(pid) > 1 << 24, "the run to read past the NULs")
                    else:
                        t.wait_until(lambda: process_state(pid) == "S", "the run to wait for the list")
                    t.send_keys("Escape")
                    t.wait_for(RECOVERY, row=17)
                    self.assertEqual(on_paper(), forms(refs))
                    self.assertEqual(self.quit_from_recovery(t), 0)
                    self.assertEqual(self.causes_told(t), [])
                    t.close()
                finally:
                    if zeros:
                        zeros.kill()
                        zeros.wait()
                    os.close(pipe)
                    os.unlink(path)
                    if os.path.exists(paper):
                        os.unlink(paper)

    def test_ListFileRemovedInTheRun(self):
        # Removed while the run prints from it: the run goes on with the
        # file it opened; after Esc a named reference finds no file and
        # the recovery screen comes back; a new file under the name, and
        # the run goes on behind the reference named in it.
        refs = self.write_list([r.encode() for r in references(1000, 1029)])
        printer = self.printer(5000)
        t = self.start(printer.path)
        self.continuous_run(t)
        t.wait_until(lambda: len(printer.paper) >= 3 * FORM_SIZE, "three forms")
        os.unlink(os.path.join(self.dir, "REFS.TXT"))
        t.wait_until(lambda: len(printer.paper) >= 6 * FORM_SIZE, "three forms more")
        t.send_keys("Escape")
        t.wait_for(RECOVERY, row=17)
        t.wait_until(lambda: printer.pending() == 0, "the printer to take what it was given")
        done = len(printer.paper) // FORM_SIZE
        self.assertEqual(printer.paper, forms(refs[:done]))
        t.send_text(refs[done - 1].decode())
        t.wait_for(RECOVERY + " " + refs[done - 1].decode(), row=17)
        t.send_keys("Enter")
        t.wait_until(lambda: t.capture()[16].strip() == RECOVERY, "the recovery screen again")
        new = self.write_list([r.encode() for r in references(5000, 5019)])
        self.continue_behind(t, new[9])
        self.assertEqual(self.wait_end(t), 0)
        self.wait_paper(t, printer, forms(refs[:done] + new[10:]))

    # ---- a paste ----
    def test_PasteIntoThePrompts(self):
        # The form menu's line editor and the plain line reading of the bad
        # path's "Paina Enter".
        t = self.start("/dev/null")
        pid = self.program_pid(t)
        self.paste_at_a_prompt(t, pid, quit_row=19)
        self.type(t, "e", FORM_MENU, row=19)
        self.type(t, "1", PATH, row=12)
        self.type(t, "puuttuva.txt", BAD_PATH, row=12)
        self.paste_at_the_line_reading(t, pid, row=12)
        self.type(t, "", PATH, row=12)
        t.send_keys("Escape")
        t.wait_for(FORM_MENU, row=19)

    # ---- a window too small ----
    def test_KeysWhileTheWindowIsTooSmallAreDropped(self):
        # At the action menu the window shrinks to 70 x 20; Enter, t Enter,
        # t Enter would print an alignment page and the whole file unseen.
        self.write_list([b"10003", b"10016"])
        paper = os.path.join(self.dir, "paper.prn")
        t = self.start(paper)
        pid = self.program_pid(t)
        self.set_up_forms(t)
        t.resize(70, 20)
        t.wait_for(NOTICE, row=1)
        before = bytes_read(pid)
        t.send_keys("Enter", "t", "Enter", "t", "Enter")
        t.wait_until(lambda: bytes_read(pid) >= before + 5, "the keys read")
        t.resize(80, 25)
        rows = t.wait_for(ACTION, row=19)
        self.assertEqual(rows[18].strip(), ACTION, "an answer was typed unseen")
        self.assertFalse(os.path.exists(paper), "printed while the notice hid the screen")
        # The same menu goes on as usual: Enter prints the alignment page.
        t.send_keys("Enter")
        t.wait_until(lambda: os.path.exists(paper) and len(open(paper, "rb").read()) > 0,
                     "the alignment page")
        t.send_keys("Escape")
        t.wait_for(FORM_MENU, row=19)

    # ---- a resize storm ----
    def test_ResizeStormDuringAContinuousRun(self):
        # The printer takes 10 KB a second, so the run lasts through the
        # storm, the program waiting for the printer most of the time; once
        # the screen has been seen whole the printer takes the rest as fast
        # as it comes. Every form comes out once.
        refs = self.write_list([r.encode() for r in references(1000, 4999)])
        printer = self.printer(10000)
        t = self.start(printer.path)
        self.continuous_run(t)
        t.wait_until(lambda: len(printer.paper) >= FORM_SIZE, "a form on the paper")
        before = t.cells()
        self.storm(t, self.program_pid(t), 2.0, before)
        self.assertLess(len(printer.paper), len(forms(refs)), "the run ended before the check")
        printer.resume(rate=None)
        self.assertEqual(self.wait_end(t, timeout=60), 0)
        self.wait_paper(t, printer, forms(refs))
        # The last screen stays: the same continuous screen.
        self.assert_last_screen(t, ["".join(c.ch for c in row).rstrip() for row in before])

    # ---- the terminal going away ----
    def test_HangupAtEveryWait(self):
        # The form menu's line editor, the plain line reading of the bad
        # path's "Paina Enter", the print mode menu, the recovery screen
        # (after an alignment page to a printer that takes nothing).
        self.write_list([b"10003", b"10016"])
        waits = {
            "form menu": ("/dev/null", lambda t: (t.send_text("3"),
                                                  t.wait_for(FORM_MENU + " 3", row=19))),
            "plain line reading": ("/dev/null", lambda t: (
                self.type(t, "1", PATH, row=12), self.type(t, "puuttuva.txt", BAD_PATH, row=12))),
            "print mode menu": ("/dev/null", lambda t: (
                self.set_up_forms(t), self.type(t, "t", PAGE_ONE, row=12))),
            "recovery screen": ("/dev/full", lambda t: (
                self.set_up_forms(t), t.send_keys("Enter"), t.wait_for(RECOVERY, row=17))),
        }
        for wait, (printer, reach) in waits.items():
            with self.subTest(wait=wait):
                self.hang_up_at(lambda t: (t.wait_for(FORM_MENU, row=19), reach(t)) and None,
                                env={"KIRJURI_PRINTER": printer})

    def test_HangupDuringAContinuousRunToASlowPrinter(self):
        # A dot-matrix printer on a FIFO, and a spooler whose job takes its
        # time: the program waits for the printer when the terminal goes.
        self.write_list([r.encode() for r in references(1000, 1099)])
        printer = self.printer(5000)
        for setting in (printer.path, "|sleep 30; cat >/dev/null"):
            def reach(t):
                t.wait_for(FORM_MENU, row=19)
                printed_before = len(printer.paper)
                self.set_up_forms(t)
                self.type(t, "t", PAGE_ONE, row=12)
                t.send_keys("T", "Enter")
                if setting == printer.path:
                    t.wait_for(ESC_STOPS, row=16)
                    t.wait_until(lambda: len(printer.paper) > printed_before, "a form on the paper")
                else:  # the first form's job
                    pid = self.program_pid(t)
                    t.wait_until(lambda: len(session_members(pid)) > 1, "the spooler's job")
            with self.subTest(printer=setting):
                self.hang_up_at(reach, env={"KIRJURI_PRINTER": setting})


if __name__ == "__main__":
    unittest.main(verbosity=2)
