"""The command line of a built program, outside its dialogue: --help and
--version need no terminal, and a bad argument is one usage line on stderr
with status 2 and leaves the terminal as it was.

    VIITENUMERO_VERSION=1.0.0 python3 command_line_e2e.py PROGRAM [CommandLineE2E.test_NAME ...]
"""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROGRAM = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
NAME = os.path.basename(PROGRAM)
VERSION = os.environ.get("VIITENUMERO_VERSION", "")
# laskuri answers its script runs itself, and its usage line names them.
FORMS = {"laskuri": " | --run FIRST LAST [--output FILE] [--rf] | --check REF... | --paid LIST BANKFILE... [--unpaid OUT]"}.get(NAME, "")
USAGE = "usage: %s [--help | --version%s]" % (NAME, FORMS)


def run(args, stdout=subprocess.PIPE):
    """The program with `args`, with no terminal anywhere: its status, stdout, stderr."""
    done = subprocess.run([PROGRAM] + args, stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.PIPE, env=harness.clean_environment(),
                          timeout=harness.DEADLINE)
    return done.returncode, (done.stdout or b"").decode(), done.stderr.decode()


class CommandLineE2E(harness.WrappedProgramTest):
    def test_HelpAndVersionNeedNoTerminal(self):
        status, out, err = run(["--help"])
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.startswith("Usage: %s [--help | --version]\n" % NAME), out)
        # What a person needs to go on: the keys, the break key, the manual.
        for words in ("Esc", "Ctrl+\\", "--version", "man %s" % NAME, "KIRJURI_PRINTER"):
            self.assertIn(words, out)
        self.assertTrue(all(len(line) <= 79 for line in out.splitlines()), out)

        status, out, err = run(["--version"])
        self.assertEqual((status, out, err), (0, "%s (viitenumero) %s\n" % (NAME, VERSION), ""))

    def test_AnswerThatCannotBeWrittenIsAFailure(self):
        with open("/dev/full", "wb") as full:
            status, _, err = run(["--help"], stdout=full)
        self.assertEqual(status, 1)
        self.assertEqual(err, "%s: write error: No space left on device\n" % NAME)

    def test_BadArgumentsGiveOneUsageLine(self):
        cases = [
            (["-h"], "unknown option '-h'"),
            (["--print", "/dev/lp0"], "unknown option '--print'"),
            (["refs.txt"], "unexpected argument 'refs.txt'"),
            (["--help", "refs.txt"], "unexpected argument 'refs.txt'"),
            (["--version", "--help"], "unexpected argument '--help'"),
            (["--help", "-x"], "unknown option '-x'"),
            ([""], "unexpected argument ''"),
            # An escape sequence is shown, never sent to the terminal.
            (["\x1b[2J\x1b]0;x\x07"], "unexpected argument '\\x1b[2J\\x1b]0;x\\x07'"),
        ]
        for args, why in cases:
            with self.subTest(args=args):
                status, out, err = run(args)
                self.assertEqual(status, 2)
                self.assertEqual(out, "")
                self.assertEqual(err, "%s: %s; %s\n" % (NAME, why, USAGE))

    def test_BadArgumentInATerminalDrawsNothing(self):
        # Typed at a shell prompt: the one line, status 2, the modes untouched.
        t = self.start_wrapped([PROGRAM, "--bogus"])
        self.assertEqual(self.wait_end(t), 2)
        t.wait_for("exit 2")
        rows = [r for r in self.before_exit_line(t) if r.strip()]
        # A line longer than the window wraps at its 80th column.
        line = "%s: unknown option '--bogus'; %s" % (NAME, USAGE)
        self.assertEqual(rows, [line[i:i + 80] for i in range(0, len(line), 80)])
        self.assertFalse(re.search("V I I T E N U M E R O", "\n".join(t.text(history=True))))


if __name__ == "__main__":
    unittest.main()
