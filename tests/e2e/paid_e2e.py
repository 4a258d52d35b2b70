"""laskuri --paid end to end: the built program over the payment files in
tests/data/payments, given in every way a clerk gives them (in any order,
twice, from standard input), a treasurer's month that leaves no payer
unpaid, bank files that are not whole refused with one line and nothing
written, inputs never harmed (OUT naming one refused, a reader that has
gone, a full disk, a list that is no list, memory that runs out), and the
reminders printed by the built kirjuri from the unpaid list.

    python3 paid_e2e.py LASKURI KIRJURI [PaidE2E.test_NAME ...]
"""

import os
import resource
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import DEADLINE, alignment, form  # noqa: E402
from kirjuri_steps import KirjuriSteps  # noqa: E402
from fault_tools import SANITIZED  # noqa: E402

LASKURI = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
KIRJURI = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
VECTORS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "payments")
BANK_FILES = ["payments-1.txt", "payments-2.txt", "notification.xml"]
UNPAID = b"10016\r\n10087\r\n10090\r\n"


def vector(name: str) -> bytes:
    with open(os.path.join(VECTORS, name), "rb") as f:
        return f.read()


def paid(args, cwd, stdin=b"", memory=None):
    """laskuri --paid with `args` in `cwd`, no terminal: status, stdout, stderr.
    `stdin` is bytes or an open file; `memory` limits the address space
    (bytes), as `prlimit --as` does."""
    limit = (lambda: resource.setrlimit(resource.RLIMIT_AS, (memory, memory))) if memory else None
    given = {"input": stdin} if isinstance(stdin, bytes) else {"stdin": stdin}
    done = subprocess.run([LASKURI, "--paid"] + args, capture_output=True, cwd=cwd, preexec_fn=limit,
                          env=harness.clean_environment(), timeout=DEADLINE, **given)
    return done.returncode, done.stdout, done.stderr.decode()


def references(cwd, name, first, last):
    """A reference list of laskuri's own --run."""
    subprocess.run([LASKURI, "--run", str(first), str(last), "--output", name], cwd=cwd, check=True,
                   env=harness.clean_environment(), timeout=DEADLINE)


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

    def test_TheTreasurersMonthLeavesNoPayerUnpaid(self):
        # The lists written as laskuri writes names, typed in small letters;
        # references in the payers' messages, an RF form, a correction of one
        # of two payments, a download given twice, names with a terminal's
        # CSI and a right-to-left override.
        for listed, expected, unpaid in [
                ("vastike.txt", "vastike-expected.tsv", b"11620\r\n11633\r\n11646\r\n11662\r\n11675\r\n11688\r\n11691\r\n"),
                ("vastike-rf.txt", "vastike-rf-expected.tsv",
                 b"RF5911620\r\nRF9611633\r\nRF3611646\r\nRF8911662\r\nRF2911675\r\nRF6611688\r\nRF8211691\r\n")]:
            with self.subTest(listed=listed):
                status, out, err = paid([listed, "bank-1201.txt", "bank-1202.txt", "camt-1205.xml",
                                         "--unpaid", "MUISTUTUS.TXT"], self.dir)
                self.assertEqual(status, 0, err)
                self.assertEqual(out, vector(expected))
                self.assertEqual(self.read("MUISTUTUS.TXT"), unpaid)
                self.assertIn("References in the list: 20; paid 13, 564.20 in all; unpaid 7; invalid 0\n", err)
                self.assertIn("References found in the message text alone: 6\n", err)
                for hidden in ("\u009b", "\u202e", "\x1b"):
                    self.assertNotIn(hidden, out.decode())

    def test_UnpaidNamingAnInputIsRefusedAndNothingIsWritten(self):
        os.mkdir(os.path.join(self.dir, "sub"))
        os.symlink("../list.txt", os.path.join(self.dir, "sub", "to-list"))
        os.symlink("payments-1.txt", os.path.join(self.dir, "to-bank"))
        os.link(os.path.join(self.dir, "notification.xml"), os.path.join(self.dir, "again.xml"))
        cases = [
            (["list.txt", "payments-1.txt", "--unpaid", "list.txt"], None, "is the list 'list.txt'"),
            (["LIST.TXT", "payments-1.txt", "--unpaid", "list.txt"], None, "is the list 'LIST.TXT'"),
            (["list.txt", "payments-1.txt", "--unpaid", "sub/to-list"], None, "is the list 'list.txt'"),
            (["list.txt", "payments-2.txt", "payments-1.txt", "--unpaid", "to-bank"], None,
             "is the bank file 'payments-1.txt'"),
            (["list.txt", "again.xml", "--unpaid", "notification.xml"], None, "is the bank file 'again.xml'"),
            (["list.txt", "-", "--unpaid", "payments-2.txt"], "payments-2.txt",
             "is standard input, which is a bank file"),
        ]
        before = {name: self.read(name) for name in os.listdir(self.dir) if name != "sub"}
        for args, stdin_file, says in cases:
            with self.subTest(args=args):
                if stdin_file:
                    with open(os.path.join(self.dir, stdin_file), "rb") as given:
                        status, out, err = paid(args, self.dir, given)
                else:
                    status, out, err = paid(args, self.dir)
                self.assertEqual((status, out), (2, b""), err)
                self.assertTrue(err.startswith("laskuri: --unpaid '"), err)
                self.assertIn(says, err)
                self.assertTrue(err.endswith(": it would be overwritten\n"), err)
                self.assertEqual(err.count("\n"), 1, err)
        self.assertEqual({name: self.read(name) for name in os.listdir(self.dir) if name != "sub"}, before)

    def test_LinesThatCannotBeWrittenAreAFailureAndWriteNoReminders(self):
        # More lines than a pipe holds, so that the reader is gone while
        # laskuri still writes.
        references(self.dir, "BIG.TXT", 10000, 29999)
        self.put("REMIND.TXT", b"old reminders\r\n")
        command = "%s --paid BIG.TXT payments-1.txt --unpaid %s | head -1; exit ${PIPESTATUS[0]}"
        for out in ("REMIND.TXT", "NEW.TXT"):
            with self.subTest(out=out):
                done = subprocess.run(["bash", "-c", command % (LASKURI, out)], cwd=self.dir, capture_output=True,
                                      env=harness.clean_environment(), timeout=DEADLINE)
                self.assertEqual(done.stdout, b"100007\tunpaid\t0.00\t0\t\t\n")
                self.assertEqual((done.returncode, done.stderr.decode()),
                                 (1, "laskuri: cannot write to standard output: Broken pipe; '%s' is not written\n"
                                  % out))
        with open("/dev/full", "wb") as full:
            done = subprocess.run([LASKURI, "--paid", "list.txt", "payments-1.txt", "--unpaid", "NEW.TXT"],
                                  cwd=self.dir, stdout=full, stderr=subprocess.PIPE,
                                  env=harness.clean_environment(), timeout=DEADLINE)
        self.assertEqual((done.returncode, done.stderr.decode()),
                         (1, "laskuri: cannot write to standard output: No space left on device; "
                          "'NEW.TXT' is not written\n"))
        self.assertEqual(self.read("REMIND.TXT"), b"old reminders\r\n")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "NEW.TXT")))

    def test_AListThatIsNoListIsRefusedAtOnce(self):
        # An endless line costs a block, not the memory: refused within
        # 256 MB of address space whatever its length.
        memory = None if SANITIZED else 256 << 20
        says = "line %d is longer than 1024 bytes: it is no reference list\n"
        self.put("long.txt", b"10003\r\n10016\r\n" + b"x" * 1025 + b"\r\n")
        cases = [
            (["/dev/zero", "payments-1.txt"], b"", "laskuri: cannot read the list '/dev/zero': " + says % 1),
            (["long.txt", "payments-1.txt"], b"", "laskuri: cannot read the list 'long.txt': " + says % 3),
        ]
        for args, stdin, want in cases:
            with self.subTest(args=args):
                self.put("REMIND.TXT", b"old reminders\r\n")
                status, out, err = paid(args + ["--unpaid", "REMIND.TXT"], self.dir, stdin, memory)
                self.assertEqual((status, out, err), (1, b"", want))
                self.assertEqual(self.read("REMIND.TXT"), b"old reminders\r\n")
        # A gigabyte of no line end through standard input: refused after its
        # first block, the rest never read.
        p = subprocess.Popen([LASKURI, "--paid", "-", "payments-1.txt"], cwd=self.dir, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=harness.clean_environment())
        written = 0
        try:
            while written < 1 << 30:
                p.stdin.write(b"1" * (1 << 20))
                written += 1 << 20
            p.stdin.close()
        except BrokenPipeError:
            pass
        out, err = p.communicate(timeout=DEADLINE)
        self.assertEqual((p.returncode, out, err.decode()),
                         (1, b"", "laskuri: cannot read the list standard input: " + says % 1))
        self.assertLess(written, 64 << 20, "read on after the refusal")

    @unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limit")
    def test_MemoryThatRunsOutIsAFailureInWords(self):
        # A list of 10^6 references needs some 60 MB: in 48 MB of address
        # space memory runs out, and that is told, never an abort.
        references(self.dir, "BIG.TXT", 100000, 1099999)
        self.put("REMIND.TXT", b"old reminders\r\n")
        status, out, err = paid(["BIG.TXT", "payments-1.txt", "--unpaid", "REMIND.TXT"], self.dir, memory=48 << 20)
        self.assertEqual((status, out, err),
                         (1, b"", "laskuri: out of memory reading the list 'BIG.TXT'; nothing is written\n"))
        self.assertEqual(self.read("REMIND.TXT"), b"old reminders\r\n")
        # With room, the same run goes through.
        status, out, err = paid(["BIG.TXT", "payments-1.txt"], self.dir, memory=512 << 20)
        self.assertEqual(status, 0, err)
        self.assertEqual(out.count(b"\n"), 1000000 + 5)  # and the unknown 10003 ... 55550

    def test_ABankFileOfTwoPaymentsUnderOneIdIsRefusedNamingBoth(self):
        # The second download gives the archive id of a payment of the first
        # to another reference; a day that does not exist, in either reader.
        first = vector("payments-1.txt")
        second = vector("payments-2.txt").replace(b"0001A0000600000000000000010032", b"0001A0000600000000000000010045")
        self.put("other.txt", second)
        self.put("feb30.txt", first.replace(b"261201261130", b"260230261130", 1))
        notification = vector("notification.xml")
        self.put("feb30.xml", notification.replace(b"<BookgDt><Dt>2026-12-05</Dt>", b"<BookgDt><Dt>2026-02-30</Dt>", 1))
        cases = [
            (["payments-1.txt", "other.txt"], "laskuri: bank file 'other.txt': record 3: archive id 2612020001A00006 "
             "was given before, by record 9 of 'payments-1.txt', to a payment of another reference, amount or date: "
             "the files cannot be trusted; nothing is written\n"),
            (["feb30.txt"], "laskuri: bank file 'feb30.txt': record 2: the booking date is not YYMMDD, a day of the "
             "calendar: '260230'; nothing is written\n"),
            (["feb30.xml"], "laskuri: bank file 'feb30.xml': line 26: the entry's booking date is not YYYY-MM-DD, a "
             "day of the calendar: '2026-02-30'; nothing is written\n"),
        ]
        for files, want in cases:
            with self.subTest(files=files):
                self.put("REMIND.TXT", b"old reminders\r\n")
                status, out, err = paid(["list.txt"] + files + ["--unpaid", "REMIND.TXT"], self.dir)
                self.assertEqual((status, out, err), (1, b"", want))
                self.assertEqual(self.read("REMIND.TXT"), b"old reminders\r\n")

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
