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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import references  # noqa: E402
from kirjuri_steps import FORM_MENU, KirjuriSteps  # noqa: E402
from page_reading import (ACCOUNT, MM, NOT_A_REFERENCE, RF, PageChecks, complete, expected_barcodes,  # noqa: E402
                          form_lines, pdf_pages)


class KirjuriPagesE2E(PageChecks, KirjuriSteps, harness.WrappedProgramTest):
    kirjuri = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""

    def start_pages(self, offset: str):
        t = self.start_wrapped([self.kirjuri], env={
            "KIRJURI_PRINTER": "forms.pdf", "KIRJURI_OFFSET": offset, "KIRJURI_ACCOUNT": ACCOUNT})
        t.wait_for(FORM_MENU, row=19)
        return t

    def test_ContinuousRunToAPdfFile(self):
        refs = [r for r in references(1000, 1005)] + [RF, NOT_A_REFERENCE]
        self.write_list([r.encode() for r in refs])
        dx, dy = 2.5 * MM, -1.25 * MM
        t = self.start_pages("2,5;-1,25")
        self.set_up_forms(t)
        pdf = os.path.join(self.dir, "forms.pdf")
        t.send_keys("Enter")  # the alignment page
        # The file is there, empty and locked, from the first page on, until
        # the page takes its place whole.
        t.wait_until(lambda: os.path.exists(pdf) and os.path.getsize(pdf) > 0 and len(pdf_pages(pdf)) == 1,
                     "the alignment page")
        self.assertTrue(complete(pdf))
        self.type(t, "t", "Tulostaa sivun  1", row=12)
        t.send_keys("T", "Enter")  # the rest without asking
        self.assertEqual(self.wait_end(t), 0)
        self.assertTrue(complete(pdf))
        pages = pdf_pages(pdf)
        self.assertEqual(len(pages), 1 + len(refs))
        for number, words in enumerate(pages, 1):
            # The alignment page: every line its number, the sample on line
            # 30, no barcode; then each form with its reference.
            self.expect_pdf_page(pdf, number, form_lines(number, refs), expected_barcodes(number, refs), dx, dy,
                                 words=words)

    def test_SettingsThatCannotBeRightAreRefused(self):
        cases = [
            ({"KIRJURI_OFFSET": "2"}, "kirjuri: KIRJURI_OFFSET=\"2\" is not two numbers of millimetres (X,Y: 1.5,-2 or 1,5;-2)"),
            ({"KIRJURI_OFFSET": "1,5,2"}, "kirjuri: KIRJURI_OFFSET=\"1,5,2\" is not two numbers of millimetres (X,Y: 1.5,-2 or 1,5;-2)"),
            ({"KIRJURI_OFFSET": "1000,0"},
             "kirjuri: KIRJURI_OFFSET=\"1000,0\" moves the form too far (X and Y each from -20 to 20 mm)"),
            ({"KIRJURI_OFFSET": "0;-60"},
             "kirjuri: KIRJURI_OFFSET=\"0;-60\" moves the form too far (X and Y each from -20 to 20 mm)"),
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
