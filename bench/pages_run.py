#!/usr/bin/env python3
"""kirjuri's pages: a continuous print run of 10000 forms (form type 1, the
references of the bases 100000 to 109999 at line 30, column 40, as
print_run.py prints them raw) to a PDF file (KIRJURI_PRINTER=forms.pdf,
KIRJURI_ACCOUNT set, so every page carries the bank barcode) in a
pseudo-terminal of 80 x 25, timed from the Enter of the T to the end, the
file checked (10000 pages, sound to qpdf --check); beside it the same run to
a raw file printer. Then the page makers alone (build/pages_bench): the
same 10000 forms to the PDF file, beside the raw printer path alone
(build/printer_bench); 1000 of them as one-page PDF documents, as each job
to a print server gets them; and 200 PWG raster pages at 300 dpi, beside
poppler's pdftoppm drawing 200 pages of the same PDF at 300 dpi in grey.
Prints the rows of the table; --rows FILE writes them."""

import json
import os
import shutil
import subprocess
import tempfile
import time

from print_run import ANSWERS, LIST, REFERENCES, kirjuri_run
from pty_session import answered_run
from table import median, row, run_driver

FORMS = 10000
RASTER_PAGES = 200
JOBS = 1000
ACCOUNT = "FI79 4405 2020 0360 82"
MB = 1024 * 1024


def pdf_run(program, directory):
    """One continuous run to forms.pdf: the seconds from the Enter to the end
    and the peak memory; the file checked, then removed."""
    pdf = os.path.join(directory, "forms.pdf")
    session, _, seconds = answered_run([program], ANSWERS, cwd=directory,
                                       env={"KIRJURI_PRINTER": pdf, "KIRJURI_ACCOUNT": ACCOUNT})
    if session.usage["status"] != 0:
        raise RuntimeError("kirjuri ended with status %d" % session.usage["status"])
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    pages = [line.split()[-1] for line in info.splitlines() if line.startswith("Pages:")]
    if pages != [str(FORMS)]:
        raise RuntimeError("forms.pdf does not hold %d pages" % FORMS)
    check = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    if check.returncode != 0 or "WARNING" in check.stdout + check.stderr:
        raise RuntimeError("forms.pdf is not sound: " + check.stdout[-300:])
    size = os.path.getsize(pdf)
    os.remove(pdf)
    return {"seconds": seconds, "max_rss_kb": session.usage["max_rss_kb"], "bytes": size}


def bench(argv):
    """One run of build/pages_bench or build/printer_bench: its report."""
    out = subprocess.run(argv, capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def measure(program, repeat):
    build = os.path.dirname(program)
    pages_bench = os.path.join(build, "pages_bench")
    printer_bench = os.path.join(build, "printer_bench")
    directory = tempfile.mkdtemp(prefix="kirjuri-pages-bench-")
    try:
        with open(os.path.join(directory, LIST), "wb") as f:
            f.write(b"".join(reference + b"\r\n" for reference in REFERENCES))
        runs = [pdf_run(program, directory) for _ in range(repeat)]
        raw = [kirjuri_run([program], directory, os.path.join(directory, "paper.prn"))
               for _ in range(repeat)]
        pdf = os.path.join(directory, "alone.pdf")
        alone = []
        for _ in range(repeat):
            alone.append(bench([pages_bench, "pdf", pdf, str(FORMS)]))
            os.remove(pdf)
        paper = os.path.join(directory, "alone.prn")
        raw_alone = []
        for _ in range(repeat):
            raw_alone.append(bench([printer_bench, paper, str(FORMS)]))
            os.remove(paper)
        jobs = [bench([pages_bench, "jobs", "-", str(JOBS)]) for _ in range(repeat)]
        raster = [bench([pages_bench, "raster", "300", str(RASTER_PAGES)]) for _ in range(repeat)]
        bench([pages_bench, "pdf", pdf, str(RASTER_PAGES)])
        poppler = []
        for _ in range(repeat):
            start = time.monotonic()
            subprocess.run(["pdftoppm", "-gray", "-r", "300", pdf, os.path.join(directory, "p")],
                           check=True)
            poppler.append(time.monotonic() - start)
            for name in os.listdir(directory):
                if name.startswith("p-"):
                    os.remove(os.path.join(directory, name))
    finally:
        shutil.rmtree(directory, ignore_errors=True)

    seconds = sorted(r["seconds"] for r in runs)
    how = "median of %d" % repeat
    figure = "continuous run of %d forms to a PDF file: " % FORMS
    per_page = median(seconds) / FORMS * 1000
    alone_pdf = median(r["wall_seconds"] for r in alone) / FORMS * 1000
    raster_page = median(r["wall_seconds"] for r in raster) / RASTER_PAGES * 1000
    job_document = median(r["wall_seconds"] for r in jobs) / JOBS * 1000
    return [
        row("kirjuri", figure + "Enter of the T to end, a page", per_page, "ms", ("<=", 1),
            median(r["seconds"] for r in raw) / FORMS * 1000,
            "the same run to a raw file printer, same pty",
            "%s (%.2f to %.2f s in all); %.0f pages a second; %.1f MB file, %.2f KB a page"
            % (how, seconds[0], seconds[-1], 1000 / per_page, median(r["bytes"] for r in runs) / MB,
               median(r["bytes"] for r in runs) / FORMS / 1024), digits=3),
        row("kirjuri", figure + "peak memory (max RSS)", median(r["max_rss_kb"] for r in runs) / 1024,
            "MB", ("<", 32), median(r["max_rss_kb"] for r in raw) / 1024,
            "the same run to a raw file printer, same pty", how),
        row("kirjuri", "PDF pages alone (build/pages_bench), 10000 forms: a page", alone_pdf, "ms",
            ("<=", 1), median(r["wall_seconds"] for r in raw_alone) / FORMS * 1000,
            "the raw printer path alone (build/printer_bench), a form",
            "%s; %.0f pages a second" % (how, 1000 / alone_pdf), digits=3),
        row("kirjuri", "one-page PDF documents (build/pages_bench jobs), a print server's job each: a document",
            job_document, "ms", ("<=", 1), alone_pdf, "a page of the PDF file alone (above)",
            "%s of %d documents, the font's objects made once for all" % (how, JOBS), digits=3),
        row("kirjuri", "PWG raster pages at 300 dpi (build/pages_bench), 12 in: a page", raster_page,
            "ms", ("<=", 50), median(poppler) / RASTER_PAGES * 1000,
            "pdftoppm -gray -r 300 of the same pages from our PDF",
            "%s of %d pages; %.0f pages a second" % (how, RASTER_PAGES, 1000 / raster_page),
            digits=1),
    ], []


if __name__ == "__main__":
    run_driver(__doc__, "build/kirjuri", 3, measure)
