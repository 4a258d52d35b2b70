"""kirjuri's pages read back the way a reader of them sees them: the words
and their boxes with poppler (pdftotext -bbox), the ink of a page rendered
by poppler (pdftoppm) or of a grey image, and the barcodes in an image with
zbar (zbarimg). Shared by the cases that print pages to a PDF file and to
IPP printers. Standard library only.
"""

import os
import re
import subprocess
from html import unescape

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


def form_lines(number: int, refs: list) -> dict:
    """What page `number` of a run of the alignment page and then one form
    for each of `refs` shows (form type 1, line 30, column 40): a line's
    column and the text that starts there."""
    if number == 1:
        lines = {i: (2, str(i)) for i in range(1, 73)}
        lines[30] = (41, SAMPLE)
        return lines
    return {30: (41, refs[number - 2])}


def expected_barcodes(number: int, refs: list) -> list:
    """The barcodes of that page: none on the alignment page."""
    if number == 1 or refs[number - 2] == NOT_A_REFERENCE:
        return []
    return [bank_barcode(refs[number - 2])]


class Grey:
    """A grey image (0 black): width, height and its rows of bytes."""

    DARK = bytes(1 if v < 128 else 0 for v in range(256))

    def __init__(self, path: str):
        with open(path, "rb") as f:
            data = f.read()
        m = re.match(rb"P5\s+(\d+)\s+(\d+)\s+255\s", data)
        if not m:
            raise AssertionError(path + " is no 8-bit PGM")
        self.width, self.height = int(m.group(1)), int(m.group(2))
        pixels = data[m.end():]
        self.dark = pixels.translate(self.DARK)  # 1 where the ink is

    def ink(self, x0: int, y0: int, x1: int, y1: int):
        """The dark pixels in [x0, x1) x [y0, y1): their count and their box
        (None when there are none)."""
        x0, y0 = max(x0, 0), max(y0, 0)
        x1, y1 = min(x1, self.width), min(y1, self.height)
        count, box = 0, None
        for y in range(y0, y1):
            row = self.dark[y * self.width + x0:y * self.width + x1]
            n = row.count(1)
            if not n:
                continue
            count += n
            left, right = row.index(1) + x0, row.rindex(1) + x0
            box = (left, y, right, y) if box is None else (min(box[0], left), box[1], max(box[2], right), y)
        return count, box


def render(pdf: str, page: int, dpi: int, prefix: str) -> str:
    """One page of a PDF rendered in grey by poppler: the PGM's path."""
    subprocess.run(["pdftoppm", "-gray", "-r", str(dpi), "-f", str(page), "-l", str(page), "-singlefile",
                    pdf, prefix], check=True)
    return prefix + ".pgm"


def barcodes_in(image: str) -> list:
    """What zbarimg reads in an image file."""
    r = subprocess.run(["zbarimg", "-q", "--raw", image], capture_output=True, text=True)
    return r.stdout.split()


class PageChecks:
    """Assertions on pages, for a unittest.TestCase whose `dir` is its own
    directory."""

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

    def barcodes(self, path: str, page: int, height: float, dx: float = 0, dy: float = 0) -> list:
        """What zbarimg reads in the band of one page rendered at 600 dpi;
        where it reads a symbol, its bars are where the banks' model form
        has room for them (expect_symbol_placed)."""
        png = os.path.join(self.dir, "band")
        top = int((height - 100) * 600 / 72)
        subprocess.run(["pdftoppm", "-gray", "-r", "600", "-f", str(page), "-l", str(page),
                        "-y", str(top), "-H", "100000", "-W", "100000",
                        "-singlefile", path, png], check=True)
        found = barcodes_in(png + ".pgm")
        if found:
            band = Grey(png + ".pgm")
            band_top = round((height - 78 + dy) * 600 / 72) - top
            _, box = band.ink(0, band_top, band.width, band.height)
            self.expect_symbol_placed(box, 600, dx, "page %d" % page)
        return found

    def expect_symbol_placed(self, box, dpi: int, dx: float, what: str):
        """The symbol's ink `box` (pixels at `dpi`) on a page moved by `dx`
        points: its first bar at the label column of the banks' model form,
        8/10 in = 20.32 mm from the left edge (within 1 mm), its last by
        126.5 mm, 20 mm before the payment terms printed from 146.5 mm."""
        self.assertIsNotNone(box, what + ": no ink in the band")
        px = dpi / 72
        left, right = box[0] / px - dx, (box[2] + 1) / px - dx
        self.assertAlmostEqual(left, 20.32 * MM, delta=1 * MM, msg=what + ": the symbol's left edge")
        self.assertLessEqual(right, 126.5 * MM, what + ": the symbol's right edge")

    def expect_pdf_page(self, pdf: str, page: int, lines: dict, barcodes: list, dx: float, dy: float,
                        height: float = 12 * 72, words=None, paper_delta: float = 0.01):
        """Page `page` of `pdf`: the form's paper (within `paper_delta`
        points), every word in its cells moved by the offset, and exactly
        `barcodes` in its band."""
        width, got_height, got_words = pdf_pages(pdf)[page - 1] if words is None else words
        self.assertAlmostEqual(width, 210 * MM, delta=paper_delta)
        self.assertAlmostEqual(got_height, height, delta=paper_delta)
        self.expect_in_cells(got_words, lines, dx, dy, page)
        self.assertEqual(self.barcodes(pdf, page, height, dx, dy), barcodes, "page %d" % page)
