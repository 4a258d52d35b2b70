#!/usr/bin/env python3
"""laskuri --paid on big bank files, beside the tools that bound it:

- a list of 10^6 references (laskuri's own --run) against reference payment
  files of 10^6 payments in all (two files, batches of 10000, every payment to
  a reference of the list but one in a hundred outside it), beside the same
  join in `LC_ALL=C awk` keyed on the reference field (the list's references
  in an array, each record 3's reference without its leading zeros looked up
  and summed); the list's memory a reference from the peak at 10^6 less the
  peak at 10^4;
- a camt.054 of 10^5 transactions, beside `xmllint --stream --noout` of the
  same file (libxml2's streaming reader alone); memory at 10^4, 10^5 and
  10^6 transactions, to show what a transaction more leaves behind.

Every program is started through build/child_usage (its own peak memory and
processor time) and timed from its start to its end; laskuri's lines go to a
file whose size and paid count are checked. Prints the rows of the table;
--rows FILE writes them."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from table import median, row, run_driver

REFERENCES = 10 ** 6
SMALL_LIST = 10 ** 4
BATCH = 10000
TRANSACTIONS = 10 ** 5
SMALL_CAMT = 10 ** 4
LARGE_CAMT = 10 ** 6
HERE = os.path.dirname(os.path.abspath(__file__))
MB = 1024

AWK_JOIN = r"""
NR == FNR { sub(/\r$/, ""); if ($0 != "") { order[++n] = $0; listed[$0] = 1 }; next }
substr($0, 1, 1) == "3" || substr($0, 1, 1) == "5" {
  r = substr($0, 44, 20); sub(/^0+/, "", r)
  cents = substr($0, 78, 10) + 0
  if (substr($0, 88, 1) == "1") cents = -cents
  if (r in listed) { sum[r] += cents; count[r]++ } else { outside[r] += cents }
}
END {
  for (i = 1; i <= n; i++) {
    r = order[i]
    if (sum[r] > 0) printf "%s\tpaid\t%.2f\t%d\n", r, sum[r] / 100, count[r]
    else printf "%s\tunpaid\t0.00\t0\n", r
  }
  for (r in outside) printf "%s\tunknown\t%.2f\n", r, outside[r] / 100
}
"""


def check_digit(base: int) -> str:
    digits = str(base)
    total = sum(int(d) * (7, 3, 1)[i % 3] for i, d in enumerate(reversed(digits)))
    return digits + str((10 - total % 10) % 10)


def write_payments(path, first_serial, references):
    """A reference payment file of `references` (each paid 12.34 euros), in
    batches of BATCH with their records 9."""
    with open(path, "w", newline="") as f:
        for start in range(0, len(references), BATCH):
            batch = references[start:start + BATCH]
            f.write("0261201120047020840699" + "1" + " " * 67 + "\r\n")
            lines = []
            for i, ref in enumerate(batch):
                archive = "A%015d" % (first_serial + start + i)
                lines.append("347300010416310261201261201" + archive + ref.rjust(20, "0") +
                             "PAYER       " + "1A" + "%010d" % 1234 + "0A " + "\r\n")
            f.write("".join(lines))
            f.write(("9%06d%011d%06d%011d%06d%011d" % (len(batch), 1234 * len(batch), 0, 0, 0, 0)).ljust(90)
                    + "\r\n")


def write_camt(path, count, list_references):
    """A camt.054 of `count` booked credits of one transaction each, with
    its totals."""
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.054.001.02">\n'
                "<BkToCstmrDbtCdtNtfctn><GrpHdr><MsgId>BENCH</MsgId></GrpHdr>\n<Ntfctn><Id>N</Id>\n"
                "<TxsSummry><TtlNtries><NbOfNtries>%d</NbOfNtries><Sum>%d.%02d</Sum></TtlNtries></TxsSummry>\n"
                % ((count,) + divmod(count * 1250, 100)))
        chunk = []
        for i in range(count):
            ref = list_references[i % len(list_references)]
            chunk.append(
                '<Ntry><Amt Ccy="EUR">12.50</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>'
                "<BookgDt><Dt>2026-12-01</Dt></BookgDt><AcctSvcrRef>E%d</AcctSvcrRef><NtryDtls><TxDtls>"
                "<Refs><AcctSvcrRef>T%d</AcctSvcrRef></Refs>"
                '<AmtDtls><TxAmt><Amt Ccy="EUR">12.50</Amt></TxAmt></AmtDtls>'
                "<RltdPties><Dbtr><Nm>Maksaja %d</Nm></Dbtr></RltdPties><RmtInf><Strd><CdtrRefInf>"
                "<Tp><CdOrPrtry><Cd>SCOR</Cd></CdOrPrtry></Tp><Ref>%s</Ref></CdtrRefInf></Strd></RmtInf>"
                "</TxDtls></NtryDtls></Ntry>\n" % (i, i, i, ref))
            if len(chunk) == 10000:
                f.write("".join(chunk))
                chunk = []
        f.write("".join(chunk))
        f.write("</Ntfctn></BkToCstmrDbtCdtNtfctn></Document>\n")


def timed(argv, directory, stdout_path):
    """One run: (seconds, max RSS in KB, CPU seconds)."""
    report = os.path.join(directory, ".usage")
    if os.path.exists(report):
        os.remove(report)
    with open(stdout_path, "wb") as out:
        start = time.monotonic()
        status = subprocess.run([CHILD_USAGE, report] + argv, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.DEVNULL).returncode
        seconds = time.monotonic() - start
    if status != 0:
        raise RuntimeError("%s ended with status %d" % (" ".join(argv[:3]), status))
    with open(report) as f:
        end = [line.split() for line in f if line.startswith("end ")][0]
    return seconds, int(end[2]), (int(end[3]) + int(end[4])) / 1e6


def measure(program, repeat):
    directory = tempfile.mkdtemp(prefix="laskuri-paid-bench-")
    path = lambda name: os.path.join(directory, name)  # noqa: E731
    try:
        subprocess.run([program, "--run", "100000", str(100000 + REFERENCES - 1), "--output", path("list.txt")],
                       check=True)
        subprocess.run([program, "--run", "100000", str(100000 + SMALL_LIST - 1), "--output", path("small.txt")],
                       check=True)
        with open(path("list.txt")) as f:
            refs = [line.strip() for line in f]
        # One payment in a hundred to a reference outside the list.
        paid = [r if i % 100 else check_digit(9000000 + i) for i, r in enumerate(refs)]
        half = len(paid) // 2
        write_payments(path("bank-1.txt"), 0, paid[:half])
        write_payments(path("bank-2.txt"), half, paid[half:])
        # For the list's memory: one batch to the first references, which
        # both lists hold, so that only the list differs.
        write_payments(path("bank-small.txt"), 0, refs[:BATCH])
        # Payments to the small list's references, ten to each at 10^5.
        write_camt(path("camt.xml"), TRANSACTIONS, refs[:SMALL_LIST])
        write_camt(path("camt-small.xml"), SMALL_CAMT, refs[:SMALL_LIST])
        write_camt(path("camt-large.xml"), LARGE_CAMT, refs[:SMALL_LIST])
        camt_mb = os.path.getsize(path("camt.xml")) / 1e6
        runs = {
            "laskuri": [program, "--paid", path("list.txt"), path("bank-1.txt"), path("bank-2.txt")],
            "list": [program, "--paid", path("list.txt"), path("bank-small.txt")],
            "list small": [program, "--paid", path("small.txt"), path("bank-small.txt")],
            "awk": ["env", "LC_ALL=C", "awk", AWK_JOIN, path("list.txt"), path("bank-1.txt"), path("bank-2.txt")],
            "camt": [program, "--paid", path("small.txt"), path("camt.xml")],
            "camt small": [program, "--paid", path("small.txt"), path("camt-small.xml")],
            "camt large": [program, "--paid", path("small.txt"), path("camt-large.xml")],
            "xmllint": ["xmllint", "--stream", "--noout", path("camt.xml")],
        }
        results = {key: [] for key in runs}
        for _ in range(repeat):  # taking turns, so that a burst of load spreads over all
            for key, argv in runs.items():
                results[key].append(timed(argv, directory, path("out-" + key.replace(" ", "-"))))
        with open(path("out-laskuri"), "rb") as f:
            lines = f.read().split(b"\n")
        paid_lines = sum(1 for line in lines if b"\tpaid\t" in line)
        if paid_lines != REFERENCES - REFERENCES // 100:
            raise RuntimeError("laskuri --paid: %d paid lines, not %d" % (paid_lines, REFERENCES - REFERENCES // 100))
        with open(path("out-awk"), "rb") as f:
            if sum(1 for line in f if b"\tpaid\t" in line) != paid_lines:
                raise RuntimeError("the awk join does not agree with laskuri")
    finally:
        shutil.rmtree(directory, ignore_errors=True)

    def seconds(key):
        return median(s for s, _, _ in results[key])

    def rss(key):
        return median(kb for _, kb, _ in results[key])

    mine, awk = seconds("laskuri"), seconds("awk")
    per_reference = (rss("list") - rss("list small")) * 1024 / (REFERENCES - SMALL_LIST)
    per_transaction = (rss("camt") - rss("camt small")) * 1024 / (TRANSACTIONS - SMALL_CAMT)
    per_transaction_large = (rss("camt large") - rss("camt")) * 1024 / (LARGE_CAMT - TRANSACTIONS)
    camt, xmllint = seconds("camt"), seconds("xmllint")
    rows = [
        row("laskuri", "--paid, 10^6 references against 10^6 payments in two files: start to end", mine, "s",
            ("<", round(2 * awk, 2)), awk, "the same join in `LC_ALL=C awk` (mawk) keyed on the reference",
            "median of %d; %.1f M payments/s; target 2 x awk" % (repeat, REFERENCES / mine / 1e6), digits=2),
        row("laskuri", "--paid, against awk", mine / awk, "x", ("<=", 2), 1.0, "the same join in `LC_ALL=C awk`",
            "ratio of the medians", digits=2),
        row("laskuri", "--paid, the list's memory a reference", per_reference, "bytes", ("<=", 64),
            None, "", "median of %d; (max RSS with 10^6 references %.1f MB less with 10^4 %.1f MB) / 990000, "
            "against the same 10^4 payments" % (repeat, rss("list") / MB, rss("list small") / MB), digits=1),
        row("laskuri", "--paid, 10^6 references against 10^6 payments: peak memory (max RSS)", rss("laskuri") / MB,
            "MB", "", rss("awk") / MB, "the same join in `LC_ALL=C awk`",
            "median of %d; the list, and the digest of each payment's archive id kept to count it once" % repeat),
        row("laskuri", "--paid, camt.054 of 10^5 transactions (%.0f MB): start to end" % camt_mb, camt, "s",
            ("<", round(1.5 * xmllint, 3)), xmllint, "`xmllint --stream --noout` of the same file",
            "median of %d; %.0f MB/s; target 1.5 x xmllint" % (repeat, camt_mb / camt), digits=3),
        row("laskuri", "--paid, camt.054, against xmllint --stream", camt / xmllint, "x", ("<=", 1.5), 1.0,
            "`xmllint --stream --noout`", "ratio of the medians", digits=2),
        row("laskuri", "--paid, camt.054 of 10^5 transactions: peak memory (max RSS)", rss("camt") / MB, "MB",
            "", rss("camt small") / MB, "laskuri's own --paid on a camt.054 of 10^4 (%.1f MB)" % (camt_mb / 10),
            "median of %d; xmllint --stream %.1f MB; the document is never held" % (repeat, rss("xmllint") / MB)),
        row("laskuri", "--paid, camt.054 of 10^6 transactions: peak memory (max RSS)", rss("camt large") / MB, "MB",
            "", rss("camt") / MB, "laskuri's own --paid on the camt.054 of 10^5",
            "median of %d; %.0f MB of XML" % (repeat, camt_mb * 10)),
        row("laskuri", "--paid, camt.054: memory a transaction more", per_transaction, "bytes", "",
            camt_mb * 1e6 / TRANSACTIONS, "the bytes of a transaction in the file",
            "(10^5 less 10^4) / 90000: the 24 bytes of each id (96 bits of its digest, 32 of its facts', "
            "where it was given), kept to count a payment once", digits=0),
        row("laskuri", "--paid, camt.054: memory a transaction more, 10^5 to 10^6", per_transaction_large, "bytes",
            "", camt_mb * 1e6 / TRANSACTIONS, "the bytes of a transaction in the file",
            "(10^6 less 10^5) / 900000: the same", digits=0),
    ]
    return rows, []


# Beside the program: scripts/build puts both into build/.
CHILD_USAGE = os.path.abspath(os.path.join(HERE, "..", "build", "child_usage"))

if __name__ == "__main__":
    run_driver(__doc__, "build/laskuri", 5, measure)
