"""kirjuri printing pages to a PDF file, end to end: the built program in
tmux at 80 x 25, typed at as a user would, with KIRJURI_PRINTER=forms.pdf,
an offset and the payee's account. The file is read back with poppler
(pdftotext -bbox for where every character is, pdftoppm for the barcode's
picture) and zbar (zbarimg decodes the barcode at 600 dpi).

    python3 pages_e2e.py KIRJURI [KirjuriPagesE2E.test_NAME ...]
"""

import os
import re
import subprocess
import sys
import unittest
from html import unescape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import references  # noqa: E402
from kirjuri_steps import FORM_MENU, KirjuriSteps  # noqa: E402

MM = 72 / 25.4
TOLERANCE = 0.5  # points
ACCOUNT = "FI79 4405 2020 0360 82"
ACCOUNT_DIGITS = "7944052020036082"
SAMPLE = "123456789012345678"
# An RF reference (version 5) and one that is no reference at all.
RF = "RF18 5390 0754 7034"
NOT_A_REFERENCE = "ABC123"


def bank_barcode(reference: str) -> str:
    """The 54 digits, from the banks' layout, with no amount and no due date."""
    r = reference.replace(" ", "")
    if r.startswith("RF"):
        return "5" + ACCOUNT_DIGITS + "0" * 8 + r[2:4] + r[4:].zfill(21) + "0" * 6
    return "4" + ACCOUNT_DIGITS + "0" * 8 + "000" + r.zfill(20) + "0" * 6


def pdf_pages(path: str) -> list:
    """Each page as (width, height, [(xMin, yMin, xMax, yMax, text)])."""
    html = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, text=True,
                          check=True).stdout
    pages = []
    for m in re.finditer(r'<page width="([0-9.]+)" height="([0-9.]+)">|<word xMin="([-0-9.]+)" '
                         r'yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>', html):
        if m.group(1):
            pages.append((float(m.group(1)), float(m.group(2)), []))
        else:
            pages[-1][2].append(tuple(float(g) for g in m.groups()[2:6]) + (unescape(m.group(7)),))
    return pages


def complete(path: str) -> bool:
    """qpdf finds nothing it would have to repair."""
    r = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    return r.returncode == 0 and "WARNING" not in r.stdout + r.stderr


class KirjuriPagesE2E(KirjuriSteps, harness.WrappedProgramTest):
    kirjuri = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""

    def start_pages(self, offset: str):
        t = self.start_wrapped([self.kirjuri], env={
            "KIRJURI_PRINTER": "forms.pdf", "KIRJURI_OFFSET": offset, "KIRJURI_ACCOUNT": ACCOUNT})
        t.wait_for(FORM_MENU, row=19)
        return t

    def expect_in_cells(self, words, lines: dict, dx: float, dy: float, page: int):
        """Every word where its line and column put it, moved by the offset,
        at 7.2 points a character; `lines` maps a line to the column and the
        text that starts there."""
        want = []
        for line, (column, text) in lines.items():
            for m in re.finditer(r"[^ ]+", text):
                want.append(((column - 1 + m.start()) * 7.2 + dx, (line - 1) * 12 + dy, m.group()))
        got = sorted(words, key=lambda w: (round(w[1]), w[0]))
        want.sort(key=lambda w: (round(w[1]), w[0]))
        self.assertEqual([w[4] for w in got], [w[2] for w in want], "page %d" % page)
        for g, (x, y, text) in zip(got, want):
            self.assertAlmostEqual(g[0], x, delta=TOLERANCE, msg="page %d %r" % (page, text))
            self.assertAlmostEqual(g[1], y, delta=TOLERANCE, msg="page %d %r" % (page, text))
            self.assertAlmostEqual(g[2] - g[0], 7.2 * len(text), delta=TOLERANCE,
                                   msg="page %d %r" % (page, text))

    def barcodes(self, path: str, page: int, height: float) -> list:
        """What zbarimg reads in the band of one page rendered at 600 dpi."""
        png = os.path.join(self.dir, "band")
        subprocess.run(["pdftoppm", "-gray", "-r", "600", "-f", str(page), "-l", str(page),
                        "-y", str(int((height - 100) * 600 / 72)), "-H", "100000", "-W", "100000",
                        "-singlefile", path, png], check=True)
        r = subprocess.run(["zbarimg", "-q", "--raw", png + ".pgm"], capture_output=True, text=True)
        return r.stdout.split()

    def test_ContinuousRunToAPdfFile(self):
        refs = [r for r in references(1000, 1005)] + [RF, NOT_A_REFERENCE]
        self.write_list([r.encode() for r in refs])
        dx, dy = 2.5 * MM, -1.25 * MM
        t = self.start_pages("2,5;-1,25")
        self.set_up_forms(t)
        pdf = os.path.join(self.dir, "forms.pdf")
        t.send_keys("Enter")  # the alignment page
        t.wait_until(lambda: os.path.exists(pdf) and len(pdf_pages(pdf)) == 1, "the alignment page")
        self.assertTrue(complete(pdf))
        self.type(t, "t", "Tulostaa sivun  1", row=12)
        t.send_keys("T", "Enter")  # the rest without asking
        self.assertEqual(self.wait_end(t), 0)
        self.assertTrue(complete(pdf))
        pages = pdf_pages(pdf)
        self.assertEqual(len(pages), 1 + len(refs))
        for number, (width, height, words) in enumerate(pages, 1):
            self.assertAlmostEqual(width, 210 * MM, delta=0.01)
            self.assertAlmostEqual(height, 12 * 72, delta=0.01)
            if number == 1:
                # The alignment page: every line its number, the sample on
                # line 30, no barcode.
                lines = {i: (2, str(i)) for i in range(1, 73)}
                lines[30] = (41, SAMPLE)
                expected = []
            else:
                ref = refs[number - 2]
                lines = {30: (41, ref)}
                expected = [] if ref == NOT_A_REFERENCE else [bank_barcode(ref)]
            self.expect_in_cells(words, lines, dx, dy, number)
            self.assertEqual(self.barcodes(pdf, number, height), expected, "page %d" % number)

    def test_SettingsThatCannotBeRightAreRefused(self):
        cases = [
            ({"KIRJURI_OFFSET": "2"}, "kirjuri: KIRJURI_OFFSET=\"2\" is not two numbers of millimetres (X,Y: 1.5,-2 or 1,5;-2)"),
            ({"KIRJURI_OFFSET": "1,5,2"}, "kirjuri: KIRJURI_OFFSET=\"1,5,2\" is not two numbers of millimetres (X,Y: 1.5,-2 or 1,5;-2)"),
            ({"KIRJURI_ACCOUNT": "FI79 4405 2020 0360 83"},
             "kirjuri: KIRJURI_ACCOUNT=\"FI79 4405 2020 0360 83\" fails the IBAN check: a digit is wrong"),
            ({"KIRJURI_ACCOUNT": "DE89 3704 0044 0532 0130 00"},
             "kirjuri: KIRJURI_ACCOUNT=\"DE89 3704 0044 0532 0130 00\" is not a Finnish IBAN (FI and 16 "
             "digits)"),
        ]
        for env, line in cases:
            with self.subTest(env=env):
                env = dict(env, KIRJURI_PRINTER="forms.pdf")
                # Exactly that line on stderr and status 1, with no terminal
                # at all: the setting is looked at before the terminal is.
                r = subprocess.run([self.kirjuri], env=harness.clean_environment(env), cwd=self.dir,
                                   stdin=subprocess.DEVNULL, capture_output=True, text=True)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, "", line + "\n"))
                # In a terminal: the one line (wrapped at 80, where the
                # capture loses a blank at the end of a row), nothing drawn.
                t = self.start_wrapped([self.kirjuri], env=env)
                self.assertEqual(self.wait_end(t), 1)
                t.wait_for("exit 1")
                rows = [r for r in self.before_exit_line(t) if r.strip()]
                self.assertEqual("".join(rows).replace(" ", ""), line.replace(" ", ""))
                self.assertFalse(re.search("V I I T E N U M E R O", "\n".join(t.text(history=True))))
                self.assertFalse(os.path.exists(os.path.join(self.dir, "forms.pdf")))


if __name__ == "__main__":
    unittest.main()
