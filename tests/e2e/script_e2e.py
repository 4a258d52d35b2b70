"""laskuri from a script: the built program with no terminal, its runs
through pipes and into files that fail, its RF lines and checks against
python3-stdnum's ISO 11649 (an independent implementation, used here only),
and its run's bytes against the dialogue's file run typed in tmux.

    python3 script_e2e.py LASKURI [ScriptE2E.test_NAME ...]
"""

import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import DEADLINE, references  # noqa: E402

from stdnum import iso11649  # noqa: E402
from stdnum.iso7064 import mod_97_10  # noqa: E402

ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
LASKURI = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""


def run(args, stdout=subprocess.PIPE, cwd=None, preexec_fn=None):
    """laskuri with `args`, no terminal anywhere: status, stdout bytes, stderr text."""
    done = subprocess.run([LASKURI] + args, stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.PIPE, env=harness.clean_environment(), cwd=cwd,
                          timeout=DEADLINE, preexec_fn=preexec_fn)
    return done.returncode, done.stdout or b"", done.stderr.decode()


def run_bytes(first, last):
    """The list-file bytes of the bases first..last, computed here."""
    return "".join(r + "\r\n" for r in references(first, last)).encode()


def rf_of(reference):
    """The RF reference of a Finnish one, by python3-stdnum's arithmetic."""
    body = reference.lstrip("0") or "0"
    return "RF" + mod_97_10.calc_check_digits(body + "RF") + body


class ScriptE2E(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="script-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_RunNeedsNoTerminal(self):
        env = harness.clean_environment()
        env.pop("TERM", None)
        done = subprocess.run([LASKURI, "--run", "1000", "1099"], stdin=subprocess.DEVNULL,
                              capture_output=True, env=env, timeout=DEADLINE)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(done.stdout, run_bytes(1000, 1099))

    def test_RunOfMoreThan32000IntoAFile(self):
        status, out, err = run(["--run", "1", "100000", "--output", "refs.txt"], cwd=self.dir)
        self.assertEqual((status, out, err), (0, b"", ""))
        with open(self.path("refs.txt"), "rb") as f:
            self.assertEqual(f.read(), run_bytes(1, 100000))

    def test_OutputReplacesAnExistingFile(self):
        with open(self.path("refs.txt"), "wb") as f:
            f.write(b"x" * 100000)
        self.assertEqual(run(["--run", "1000", "1000", "--output", "refs.txt"], cwd=self.dir),
                         (0, b"", ""))
        with open(self.path("refs.txt"), "rb") as f:
            self.assertEqual(f.read(), b"10003\r\n")

    def test_TenMillionThroughAPipe(self):
        p = subprocess.Popen([LASKURI, "--run", "1", "10000000"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=harness.clean_environment())
        count = 0
        size = 0
        rest = b""
        sample = {}
        while True:
            chunk = p.stdout.read(1 << 20)
            if not chunk:
                break
            size += len(chunk)
            lines = (rest + chunk).split(b"\r\n")
            rest = lines.pop()
            for k in (1, 9999999, 10000000, 1234567, 5000000):
                if count < k <= count + len(lines):
                    sample[k] = lines[k - count - 1].decode()
            count += len(lines)
        self.assertEqual(p.wait(timeout=DEADLINE), 0)
        self.assertEqual(p.stderr.read(), b"")
        self.assertEqual((count, rest), (10000000, b""))
        # Every line is its base and one check digit, and a CR LF.
        # k digits, the check digit and CR LF for the 9 x 10^(k-1) bases of k digits.
        self.assertEqual(size, sum(9 * (k + 3) * 10 ** (k - 1) for k in range(1, 8)) + len("100000003\r\n"))
        for k, line in sample.items():
            self.assertEqual(line, references(k, k)[0])

    def test_PipeClosedEarlyEndsQuietlyWithStatusOne(self):
        done = subprocess.run(["sh", "-c", '"$0" --run 1 9999999 | head -1', LASKURI],
                              capture_output=True, env=harness.clean_environment(), timeout=DEADLINE)
        self.assertEqual(done.stdout, b"13\r\n")
        self.assertEqual(done.stderr, b"")
        # The same with its status seen: the reader goes after one line.
        p = subprocess.Popen([LASKURI, "--run", "1", "9999999"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=harness.clean_environment())
        self.assertEqual(p.stdout.readline(), b"13\r\n")
        p.stdout.close()
        self.assertEqual(p.wait(timeout=DEADLINE), 1)
        self.assertEqual(p.stderr.read(), b"")

    def test_WriteErrorsAreOneLineWithTheCause(self):
        with open("/dev/full", "wb") as full:
            self.assertEqual(run(["--run", "1", "99"], stdout=full),
                             (1, b"", "laskuri: cannot write to standard output: No space left on device\n"))
        self.assertEqual(run(["--run", "1", "99", "--output", "/dev/full"]),
                         (1, b"", "laskuri: cannot write to '/dev/full': No space left on device\n"))
        self.assertEqual(run(["--run", "1", "99", "--output", "nope/refs.txt"], cwd=self.dir),
                         (1, b"", "laskuri: cannot create 'nope/refs.txt': No such file or directory\n"))

    def test_FileSizeLimitLeavesTheFileAsItWas(self):
        # The run fails inside a line of its second block: the named file is
        # as it was before (there, or not there), and nothing else is left.
        limit = 100000

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        for before in (None, b"10003\r\n"):
            with self.subTest(before=before):
                if before is not None:
                    with open(self.path("refs.txt"), "wb") as f:
                        f.write(before)
                status, out, err = run(["--run", "1", "99999", "--output", "refs.txt"], cwd=self.dir,
                                       preexec_fn=limited)
                self.assertEqual((status, out, err),
                                 (1, b"", "laskuri: cannot write to 'refs.txt': File too large\n"))
                self.assertEqual(os.listdir(self.dir), [] if before is None else ["refs.txt"])
                if before is not None:
                    with open(self.path("refs.txt"), "rb") as f:
                        self.assertEqual(f.read(), before)

    def test_OutputKeepsTheModeAndFollowsALinkToAFile(self):
        # The file replaced keeps its mode; a link to it stays the link, and
        # the file it leads to is the one replaced, as the shell's > does.
        os.mkdir(self.path("lists"))
        with open(self.path("lists/refs.txt"), "wb") as f:
            f.write(b"x" * 100)
        os.chmod(self.path("lists/refs.txt"), 0o640)
        os.symlink("lists/refs.txt", self.path("link.txt"))
        self.assertEqual(run(["--run", "1000", "1000", "--output", "link.txt"], cwd=self.dir),
                         (0, b"", ""))
        self.assertEqual(os.readlink(self.path("link.txt")), "lists/refs.txt")
        self.assertEqual(os.stat(self.path("lists/refs.txt")).st_mode & 0o777, 0o640)
        self.assertEqual(sorted(os.listdir(self.path("lists"))), ["refs.txt"])
        with open(self.path("lists/refs.txt"), "rb") as f:
            self.assertEqual(f.read(), b"10003\r\n")

    def test_OutputOfTheLongestNameIsAFileToo(self):
        # The new file beside it has a short name of its own, not this one
        # made longer than a name may be.
        name = "r" * 251 + ".txt"
        self.assertEqual(run(["--run", "1000", "1000", "--output", name], cwd=self.dir), (0, b"", ""))
        self.assertEqual(os.listdir(self.dir), [name])
        self.assertEqual(run(["--run", "1000", "1001", "--output", name], cwd=self.dir), (0, b"", ""))
        with open(self.path(name), "rb") as f:
            self.assertEqual(f.read(), run_bytes(1000, 1001))

    def test_OutputIsNeverMadeThroughALinkToNothing(self):
        os.symlink("elsewhere/new.txt", self.path("dangle.txt"))
        self.assertEqual(run(["--run", "1000", "1000", "--output", "dangle.txt"], cwd=self.dir),
                         (1, b"", "laskuri: cannot create 'dangle.txt': it is a link to a file that is not there\n"))
        self.assertEqual(os.listdir(self.dir), ["dangle.txt"])

    def test_KilledRunLeavesTheFileAsItWas(self):
        # A run of 10^7 killed at a random point (TERM, HUP, KILL): the named
        # file is the one from before, or the whole run when the run was in
        # first; never a run cut in a line, and nothing else is left.
        before = b"10003\r\n10016\r\n"
        tail = run_bytes(9999990, 10000000)  # the end of the whole run
        size = sum((min(10 ** d, 10000001) - 10 ** (d - 1)) * (d + 3) for d in range(1, 9))
        seed = random.randrange(1 << 30)
        rng = random.Random(seed)
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGKILL) * 4:
            with self.subTest(signal=sig.name, seed=seed):
                with open(self.path("refs.txt"), "wb") as f:
                    f.write(before)
                p = subprocess.Popen([LASKURI, "--run", "1", "10000000", "--output", "refs.txt"],
                                     cwd=self.dir, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     env=harness.clean_environment())
                time.sleep(rng.uniform(0.0, 0.3))
                p.send_signal(sig)
                status = p.wait(timeout=DEADLINE)
                p.stderr.close()
                self.assertIn(status, (0, -sig))
                self.assertEqual(os.listdir(self.dir), ["refs.txt"])
                with open(self.path("refs.txt"), "rb") as f:
                    if os.fstat(f.fileno()).st_size == size:
                        f.seek(size - len(tail))
                        self.assertEqual(f.read(), tail)
                    else:
                        # Killed after the rename (the signal held till then) is whole too.
                        self.assertNotEqual(status, 0)
                        self.assertEqual(f.read(), before)

    def test_EveryBadArgumentIsOneLineAndStatusTwo(self):
        cases = [
            (["--run"], "--run needs the first and the last base number"),
            (["--run", "1"], "--run needs the first and the last base number"),
            (["--run", "x", "2"], "the first base number 'x' is not 1 to 19 digits"),
            (["--run", "1", "2e3"], "the last base number '2e3' is not 1 to 19 digits"),
            (["--run", "1", "12345678901234567890"],
             "the last base number '12345678901234567890' is not 1 to 19 digits"),
            (["--run", "9", "8"], "the last base number '8' is below the first '9'"),
            (["--run", "1", "2", "--output"], "--output needs a file name"),
            (["--run", "1", "2", "--rf", "--rf"], "--rf is given twice"),
            (["--run", "1", "2", "--bogus"], "unknown option '--bogus' for --run"),
            (["--run", "1", "2", "\x1b[2J"], "unexpected argument '\\x1b[2J' after --run FIRST LAST"),
            (["--check"], "--check needs at least one reference"),
        ]
        for args, why in cases:
            with self.subTest(args=args):
                self.assertEqual(run(args, cwd=self.dir), (2, b"", "laskuri: %s\n" % why))
        # A refused run leaves the file it names alone.
        with open(self.path("refs.txt"), "wb") as f:
            f.write(b"kept\r\n")
        self.assertEqual(run(["--run", "9", "8", "--output", "refs.txt"], cwd=self.dir)[0], 2)
        with open(self.path("refs.txt"), "rb") as f:
            self.assertEqual(f.read(), b"kept\r\n")

    def test_RfLinesAgreeWithStdnum(self):
        for first, last in ((1, 3000), (9999900, 10000100), (9999999999999999000, 9999999999999999999),
                            (0, 0)):
            with self.subTest(first=first):
                status, out, err = run(["--run", str(first), str(last), "--rf"])
                self.assertEqual((status, err), (0, ""))
                lines = out.decode().split("\r\n")
                self.assertEqual(lines.pop(), "")
                finnish = references(first, last)
                self.assertEqual(lines, [rf_of(r) for r in finnish])
                for line in lines:
                    self.assertEqual(iso11649.validate(line), line)
        status, out, _ = run(["--run", "999", "999", "--rf"])
        self.assertEqual(out, b"RF049991\r\n")

    def test_ChecksAgreeWithStdnum(self):
        rng = random.Random(11649)
        texts = []
        for _ in range(300):
            body = "".join(rng.choice(ALPHABET)
                           for _ in range(rng.randint(1, 23)))
            check = mod_97_10.calc_check_digits(body + "RF")
            text = "RF" + check + body
            mutation = rng.randrange(4)
            # The check digits stay digits: stdnum would read letters there too.
            if mutation == 1:  # one character changed
                i = rng.randrange(2, len(text))
                text = text[:i] + rng.choice(ALPHABET[:10] if i < 4 else ALPHABET) + text[i + 1:]
            elif mutation == 2 and len(text) > 5:  # two neighbours of the body swapped
                i = rng.randrange(4, len(text) - 1)
                text = text[:i] + text[i + 1] + text[i] + text[i + 2:]
            if rng.randrange(2):
                text = iso11649.format(text).lower()
            texts.append(text)
        status, out, err = run(["--check"] + texts)
        self.assertEqual(err, "")
        lines = out.decode().splitlines()
        self.assertEqual(len(lines), len(texts))
        verdicts = [line.split("\t") for line in lines]
        for text, (printed, verdict) in zip(texts, verdicts):
            with self.subTest(text=text):
                self.assertEqual(verdict == "ok", iso11649.is_valid(text), verdict)
                self.assertEqual(printed, iso11649.format(text))
        self.assertTrue(any(v == "ok" for _, v in verdicts))
        self.assertEqual(status, 1)  # the mutations and the long bodies make some invalid

    def test_CheckStatuses(self):
        self.assertEqual(run(["--check", "1234561", "RF18 5390 0754 7034"]),
                         (0, b"12 34561\tok\nRF18 5390 0754 7034\tok\n", ""))
        status, out, _ = run(["--check", "1234561", "1234562"])
        self.assertEqual((status, out), (1, b"12 34561\tok\n12 34562\twrong check digit: 7-3-1 gives 1\n"))


class ScriptAgainstTheDialogue(harness.WrappedProgramTest):
    def test_RunWritesTheBytesOfTheDialoguesFileRun(self):
        for name, first, last in (("a.txt", "0099", "0120"), ("b.txt", "9999990", "10000010")):
            with self.subTest(first=first):
                t = self.start_wrapped([LASKURI])
                t.wait_for("Anna ensimmäinen viitenumero..:", row=12)
                for answer, then, row in ((first, "Anna viimeinen viitenumero....:", 13),
                                          (last, "Tulostus Ruudulle/Tiedostoon..:", 14)):
                    self.type(t, answer, then, row)
                t.send_keys("t")
                t.wait_for("Anna tiedoston nimi", row=16)
                self.type(t, name, "Ok ? (k/e)", row=8)
                t.send_text("k")
                t.send_keys("Enter")
                self.assertEqual(self.wait_end(t), 0)
                with open(os.path.join(self.dir, name.upper()), "rb") as f:
                    typed = f.read()
                self.assertEqual(run(["--run", first, last]), (0, typed, ""))


if __name__ == "__main__":
    unittest.main()
