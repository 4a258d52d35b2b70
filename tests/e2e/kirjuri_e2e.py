"""kirjuri end to end: the built program in tmux at 80 x 25, typed at as a
user would, in a fresh temporary directory, with KIRJURI_PRINTER naming
the printer.

    python3 kirjuri_e2e.py KIRJURI [KirjuriE2E.test_NAME ...]
"""

import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import alignment, form, references  # noqa: E402
from kirjuri_steps import ACTION, COLUMN, FORM_MENU, LINE, PATH, RECOVERY, KirjuriSteps  # noqa: E402

REFERENCES = [b"10003", b"10016", b"10029"]


class KirjuriE2E(KirjuriSteps, harness.WrappedProgramTest):
    kirjuri = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""

    def setUp(self):
        super().setUp()
        self.write_list(REFERENCES)

    def printed(self, paper: str) -> bytes:
        with open(paper, "rb") as f:
            return f.read()

    def test_TypicalUse(self):
        paper = os.path.join(self.dir, "paper.prn")
        t = self.start(paper)
        self.set_up_forms(t)
        t.send_keys("Enter")  # the alignment page
        t.wait_until(lambda: os.path.exists(paper) and self.printed(paper) == alignment(),
                     "the alignment page")
        self.type(t, "t", "Tulostaa sivun  1", row=12)
        expected = alignment()
        for page, reference in enumerate(REFERENCES, 1):
            t.send_keys("Enter")
            expected += form(reference)
            if page < len(REFERENCES):
                t.wait_for("Tulostaa sivun  %d" % (page + 1), row=12)
        self.assertEqual(self.wait_end(t), 0)
        self.assertEqual(self.printed(paper), expected)
        # The last screen stays: the print mode menu of the last page.
        screen = self.last_screen(t)
        self.assertTrue(any("Tulostaa sivun  3" in r for r in screen), "\n".join(screen))
        self.assertFalse(any(r.startswith("kirjuri:") for r in self.before_exit_line(t)),
                         "a printer cause was told")

    def write_refs(self, count: int) -> list:
        """REFS.TXT with `count` references (the 7-3-1 ones of 1000 on)."""
        return self.write_list([r.encode() for r in references(1000, 999 + count)])

    def forms_on(self, paper: str, refs: list) -> list:
        """The references of the whole forms on the paper, in order; fails
        on anything else there (a form cut short, another layout)."""
        data = self.printed(paper) if os.path.exists(paper) else b""
        size = len(form(refs[0]))
        self.assertEqual(len(data) % size, 0, "a form was cut short")
        got = [data[i:i + size] for i in range(0, len(data), size)]
        out = []
        for chunk in got:
            ref = chunk.split(b"\r\n")[29].strip()
            self.assertEqual(chunk, form(ref))
            out.append(ref)
        return out

    def test_ContinuousRunStopsOnEscAndGoesOnBehindTheLastGoodForm(self):
        # A slow printer: each form is a job that takes a while.
        refs = self.write_refs(12)
        paper = os.path.join(self.dir, "paper.prn")
        t = self.start("|sleep 0.3; cat >> paper.prn")
        self.set_up_forms(t)
        self.type(t, "t", "Tulostaa sivun  1", row=12)
        t.send_keys("T", "Enter")
        t.wait_for("Esc keskeyttää tulostuksen", row=16)
        t.wait_until(lambda: len(self.forms_on(paper, refs)) >= 3, "three forms on the paper")
        t.send_keys("Escape")
        t.wait_for(RECOVERY, row=17)
        printed = self.forms_on(paper, refs)
        self.assertEqual(printed, refs[:len(printed)])
        self.assertLess(len(printed), len(refs), "the run was not stopped")
        # The reference of the last good form: the run goes on behind it,
        # asking again, from page 1.
        self.type(t, printed[-1].decode(), "Tulostaa sivun  1", row=12)
        t.send_keys("Enter")
        t.wait_for("Tulostaa sivun  2", row=12)
        t.wait_until(lambda: len(self.forms_on(paper, refs)) == len(printed) + 1, "the next form")
        self.assertEqual(self.forms_on(paper, refs), refs[:len(printed) + 1])
        t.send_keys("Escape")
        t.wait_for(FORM_MENU, row=19)

    def test_PrinterFaultInTheRunGoesOnBehindTheNamedReference(self):
        # A spooler whose third job fails: the recovery screen, then the run
        # goes on behind the second form, on the printer taken up afresh.
        refs = self.write_refs(5)
        paper = os.path.join(self.dir, "paper.prn")
        with open(os.path.join(self.dir, "spool.sh"), "w") as f:
            f.write('n=$(cat jobs 2>/dev/null || echo 0); n=$((n+1)); echo $n >jobs\n'
                    '[ $n -ne 3 ] || { echo "lp: printer on fire" >&2; exit 1; }\n'
                    'cat >>paper.prn\n')
        t = self.start("|sh spool.sh")
        self.set_up_forms(t)
        self.type(t, "t", "Tulostaa sivun  1", row=12)
        t.send_keys("T", "Enter")
        t.wait_for(RECOVERY, row=17)
        self.assertEqual(self.forms_on(paper, refs), refs[:2])
        self.type(t, refs[1].decode(), "Tulostaa sivun  1", row=12)
        # The rest may be printed and kirjuri ended before any screen of the
        # run could be seen: wait for the end alone.
        t.send_text("T")
        t.send_keys("Enter")
        self.assertEqual(self.wait_end(t), 0)
        self.assertEqual(self.forms_on(paper, refs), refs)
        rows = self.before_exit_line(t)
        self.assertEqual(rows[-1], "kirjuri: printer |sh spool.sh: lp: printer on fire")

    def test_FailingPrinterIsToldBelowTheLastScreen(self):
        # A printer that takes nothing, and one that is not there (a USB
        # printer switched off): the recovery screen, and the cause below
        # the last screen once kirjuri ends; a cause longer than the row is
        # broken between words, the words of the next row under the first's.
        long_name = "/dev/usb/the-printer-in-the-back-room-lp9"
        for printer, told in (("/dev/full", ["kirjuri: printer /dev/full: out of paper (No space left on device)"]),
                              ("/dev/usb/lp9", ["kirjuri: printer /dev/usb/lp9: No such file or directory"]),
                              (long_name, ["kirjuri: printer %s: No such file or" % long_name,
                                           "         directory"])):
            with self.subTest(printer=printer):
                t = self.start(printer)
                self.set_up_forms(t)
                t.send_keys("Enter")  # the alignment page
                rows = t.wait_for(RECOVERY, row=17)
                self.assertEqual(rows[13].strip(),
                                 "Tarkista viite viimeisestä onnistuneesta tulostuksesta.")
                self.assertEqual(rows[14].strip(), "Katkaise virta tulostimesta ja kytke uudelleen")
                self.assertEqual(self.quit_from_recovery(t), 0)
                rows = self.before_exit_line(t)
                self.assertEqual(rows[-len(told):], told)
                self.assertEqual(sum(r.startswith("kirjuri:") for r in rows), 1)
                t.close()


    def test_TheListFileIsNoPrinter(self):
        # A printer that is the list file itself would feed itself: it fails
        # to open as permission denied, the list file stays as it was, and the
        # cause is told below the last screen.
        before = self.printed(os.path.join(self.dir, "REFS.TXT"))
        t = self.start("REFS.TXT")
        self.set_up_forms(t)
        self.type(t, "t", "Tulostaa sivun  1", row=12)
        t.send_keys("Enter")
        t.wait_for(RECOVERY, row=17)
        self.assertEqual(self.quit_from_recovery(t), 0)
        self.assertEqual(self.printed(os.path.join(self.dir, "REFS.TXT")), before)
        rows = self.before_exit_line(t)
        self.assertEqual(rows[-1], "kirjuri: printer REFS.TXT: is the list file being printed")

    def test_EndlessListEndsOnABreakOrASignal(self):
        # A list that never gives a line end (/dev/zero: NULs for ever) keeps
        # the run reading its first line; Ctrl+\\ and a signal from outside
        # still end kirjuri at once, with the terminal's modes restored.
        paper = os.path.join(self.dir, "paper.prn")
        for how in ("Ctrl+\\", "SIGTERM"):
            with self.subTest(how=how):
                t = self.start(paper)
                self.type(t, "1", PATH, row=12)
                self.type(t, "/dev/zero", LINE, row=13)
                self.type(t, "30", COLUMN, row=14)
                self.type(t, "40", ACTION, row=19)
                pid = harness.children(t.pid())[0]
                self.addCleanup(lambda: harness.alive(pid) and os.kill(pid, signal.SIGKILL))
                t.send_text("t")
                t.send_keys("Enter")
                # Reading: it has gone well past the first block.
                t.wait_until(lambda: harness.bytes_read(pid) > 1 << 24, "the run to read the list")
                if how == "SIGTERM":
                    os.kill(pid, signal.SIGTERM)
                    self.assertEqual(self.wait_end(t, timeout=5), 128 + signal.SIGTERM)
                else:
                    t.send_keys("C-\\")
                    t.wait_for("Hit any key to return to system", timeout=5)
                    t.send_keys("x")
                    self.assertEqual(self.wait_end(t, timeout=5), 0)
                self.assertFalse(os.path.exists(paper), "a form was printed")
                t.close()


if __name__ == "__main__":
    unittest.main()
