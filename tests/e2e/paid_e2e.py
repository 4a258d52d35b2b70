"""laskuri --paid end to end: the built program over the payment files in
tests/data/payments, given in every way a clerk gives them (in any order,
twice, from standard input), bank files that are not whole refused with one
line and nothing written, and the reminders printed by the built kirjuri
from the unpaid list.

    python3 paid_e2e.py LASKURI KIRJURI [PaidE2E.test_NAME ...]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import DEADLINE, alignment, form  # noqa: E402
from kirjuri_steps import KirjuriSteps  # noqa: E402

LASKURI = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
KIRJURI = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
VECTORS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "payments")
BANK_FILES = ["payments-1.txt", "payments-2.txt", "notification.xml"]
UNPAID = b"10016\r\n10087\r\n10090\r\n"


def vector(name: str) -> bytes:
    with open(os.path.join(VECTORS, name), "rb") as f:
        return f.read()


def paid(args, cwd, stdin=b""):
    """laskuri --paid with `args` in `cwd`, no terminal: status, stdout, stderr."""
    done = subprocess.run([LASKURI, "--paid"] + args, input=stdin, capture_output=True, cwd=cwd,
                          env=harness.clean_environment(), timeout=DEADLINE)
    return done.returncode, done.stdout, done.stderr.decode()


class PaidE2E(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="paid-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        for name in os.listdir(VECTORS):
            shutil.copy(os.path.join(VECTORS, name), self.dir)

    def put(self, name: str, data: bytes):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def read(self, name: str) -> bytes:
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def test_EveryWayOfGivingTheVectorsGivesTheExpectedLines(self):
        # The files in any order, a download given twice, any one of them
        # through standard input: the same lines, the same unpaid list.
        cases = [
            (BANK_FILES, None),
            (list(reversed(BANK_FILES)), None),
            (["notification.xml", "payments-2.txt", "payments-1.txt", "payments-2.txt"], None),
            (BANK_FILES + ["notification.xml"], None),
        ] + [([n if n != given else "-" for n in BANK_FILES], given) for given in BANK_FILES]
        expected = vector("expected.tsv")
        for files, through_stdin in cases:
            with self.subTest(files=files):
                self.put("REMIND.TXT", b"old reminders\r\n")
                stdin = vector(through_stdin) if through_stdin else b""
                status, out, err = paid(["list.txt"] + files + ["--unpaid", "REMIND.TXT"], self.dir, stdin)
                self.assertEqual(status, 0, err)
                if files == BANK_FILES or through_stdin:
                    self.assertEqual(out, expected)
                else:
                    # The unknown references come in the order first paid.
                    lines, want = out.splitlines(True), expected.splitlines(True)
                    self.assertEqual(lines[:12], want[:12])
                    self.assertEqual(sorted(lines[12:]), sorted(want[12:]))
                self.assertEqual(self.read("REMIND.TXT"), UNPAID)
                self.assertIn("References in the list: 12; paid 8, 359.00 in all; unpaid 3; invalid 1\n", err)
                self.assertIn("Payments seen twice and counted once: ", err)

    def test_ASummaryAPersonReads(self):
        status, _, err = paid(["list.txt"] + BANK_FILES, self.dir)
        self.assertEqual(status, 0)
        self.assertEqual(err,
                         "References in the list: 12; paid 8, 359.00 in all; unpaid 3; invalid 1\n"
                         "Payments not in the list: 3, 65.00 (2 to references it does not hold, "
                         "1 with no reference)\n"
                         "Corrections and reversals taken off: 1, 25.00\n"
                         "Payments seen twice and counted once: 3\n"
                         "References found in the message text alone: 1\n")

    def test_ABankFileThatIsNotWholeIsOneLineAndWritesNothing(self):
        first = vector("payments-1.txt")
        notification = vector("notification.xml").decode()
        records = first.split(b"\r\n")
        wrong_sum = b"\r\n".join(records[:5] + [records[5].replace(b"194", b"195", 1)] + records[6:])
        unknown = b"\r\n".join(records[:2] + [b"7" + records[2][1:]] + records[3:])
        entity = notification.replace(
            '<?xml version="1.0" encoding="UTF-8"?>\n',
            '<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE Document [<!ENTITY x SYSTEM "file:///etc/passwd">]>\n', 1).replace(
            "Heikkinen Oy", "&x;", 1)
        cases = [
            # name, bytes, the place and what the line must say
            ("cut.txt", first[:-92], "no record 9"),
            ("short.txt", first[:300], "record 4: "),
            ("sums.txt", wrong_sum, "record 6: "),
            ("type.txt", unknown, "record 3: "),
            ("empty.txt", b"", ""),
            ("binary.bin", bytes(range(256)) * 8, "record 1: "),
            ("cut.xml", notification[:1500].encode(), "line "),
            ("totals.xml", notification.replace("<Sum>193.00</Sum>", "<Sum>194.00</Sum>").encode(), "line 4: "),  # the notification's
            ("entity.xml", entity.encode(), "line 2: "),
            ("deep.xml", b"<a>" * 100000, "line 1: "),
        ]
        for name, data, says in cases:
            with self.subTest(name=name):
                self.put(name, data)
                self.put("REMIND.TXT", b"old reminders\r\n")
                status, out, err = paid(["list.txt", "payments-2.txt", name, "--unpaid", "REMIND.TXT"], self.dir)
                self.assertEqual((status, out), (1, b""), err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith("laskuri: bank file '%s': " % name), err)
                self.assertIn(says, err)
                self.assertTrue(err.endswith("; nothing is written\n"), err)
                self.assertNotIn("root:", err)
                self.assertEqual(self.read("REMIND.TXT"), b"old reminders\r\n")

    def test_AnEndlessStreamIsRefusedWithoutReadingItAll(self):
        # A gigabyte through standard input: no line end at all, one text
        # without end, elements nested without end. Each is refused after
        # its first megabytes, in little memory.
        head = b'<?xml version="1.0"?>\n<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.054.001.02">'
        cases = [
            (b"", b"\0" * (1 << 20), "record 1: longer than 90 characters, or no line end"),
            (head + b"<x>", b"a" * (1 << 20), "line 2: xmlSAX2Characters: huge text node"),
            (head, b"<x>\n" * (1 << 18), "line 65: elements nested deeper than 64"),
        ]
        for start, chunk, says in cases:
            with self.subTest(says=says):
                p = subprocess.Popen([LASKURI, "--paid", "list.txt", "-"], cwd=self.dir, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=harness.clean_environment())
                written = 0
                try:
                    p.stdin.write(start)
                    while written < 1 << 30:
                        p.stdin.write(chunk)
                        written += len(chunk)
                    p.stdin.close()
                except BrokenPipeError:
                    pass
                out, err = p.communicate(timeout=DEADLINE)
                self.assertEqual((p.returncode, out), (1, b""), err)
                self.assertLess(written, 64 << 20, "read on after the refusal")
                self.assertEqual(err.decode(), "laskuri: bank file standard input: %s%s; nothing is written\n"
                                 % (says, ": it is not whole or not XML" if "huge" in says else ""))

    def test_FilesThatCannotBeReadAndBadArguments(self):
        cases = [
            (["missing.txt", "payments-1.txt"], 1, "laskuri: cannot read the list 'missing.txt': "),
            (["list.txt", "missing.txt"], 1, "laskuri: bank file 'missing.txt': cannot open it: "),
            (["list.txt", "."], 1, "laskuri: bank file '.': cannot read it: Is a directory; nothing is written"),
            (["list.txt", "payments-1.txt", "--unpaid", "no/such/dir/OUT"], 1,
             "laskuri: cannot create a file beside 'no/such/dir/OUT': "),
            (["list.txt"], 2, "laskuri: --paid needs the reference list and at least one bank file"),
            (["list.txt", "-", "-"], 2, "laskuri: standard input ('-') can be read only once"),
            (["list.txt", "payments-1.txt", "--unpaid"], 2, "laskuri: --unpaid needs a file name"),
            (["list.txt", "payments-1.txt", "--bogus"], 2, "laskuri: unknown option '--bogus' for --paid"),
        ]
        for args, status, says in cases:
            with self.subTest(args=args):
                got, out, err = paid(args, self.dir)
                self.assertEqual(got, status, err)
                self.assertTrue(err.startswith(says), err)
                if status == 2:
                    self.assertEqual((out, err.count("\n")), (b"", 1), err)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "no")))


class RemindersE2E(KirjuriSteps, harness.WrappedProgramTest):
    """The unpaid list of --paid printed by kirjuri in tmux, as any list."""

    kirjuri = KIRJURI

    def read(self, name: str) -> bytes:
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def test_UnpaidListPrintsInKirjuriAsAnyList(self):
        for name in os.listdir(VECTORS):
            shutil.copy(os.path.join(VECTORS, name), self.dir)
        status, out, err = paid(["list.txt"] + BANK_FILES + ["--unpaid", "REFS.TXT"], self.dir)
        self.assertEqual((status, out), (0, vector("expected.tsv")), err)
        paper = os.path.join(self.dir, "paper.prn")
        t = self.start(paper)
        self.set_up_forms(t)
        t.send_keys("Enter")  # the alignment page
        t.wait_until(lambda: os.path.exists(paper) and self.read("paper.prn") == alignment(),
                     "the alignment page")
        self.type(t, "t", "Tulostaa sivun  1", row=12)
        t.send_keys("T", "Enter")  # the rest without asking
        self.assertEqual(self.wait_end(t), 0)
        self.assertEqual(self.read("paper.prn"), alignment() + b"".join(form(r) for r in UNPAID.split(b"\r\n") if r))


if __name__ == "__main__":
    unittest.main()
