"""The Debian package that cpack built: its control fields and contents, and
its programs run from a scratch root that dpkg -x unpacked it into (the
machine is not changed), in tmux at 80 x 25 as a person would.

    VIITENUMERO_VERSION=1.0.0 VIITENUMERO_SOURCE=. python3 package_test.py DEB_DIR [PackageTest.test_NAME ...]
"""

import glob
import gzip
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

DEB_DIR = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
VERSION = os.environ.get("VIITENUMERO_VERSION", "")
SOURCE = os.environ.get("VIITENUMERO_SOURCE", "")
PROGRAMS = ("laskuri", "kirjuri")
PAGES = ("laskuri.1", "kirjuri.1")
# kirjuri's print module, where the installed kirjuri looks for it.
MODULE = "./usr/lib/%s/viitenumero/kirjuri-print.so" % subprocess.run(
    ["gcc", "-print-multiarch"], stdout=subprocess.PIPE, text=True).stdout.strip()


def output(*command: str) -> str:
    return subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          text=True, timeout=harness.DEADLINE).stdout


def control_fields(deb: str) -> dict:
    """The control fields; a continued field keeps its lines, each stripped."""
    fields, name = {}, None
    for line in output("dpkg-deb", "-f", deb).splitlines():
        if line.startswith(" ") and name:
            fields[name] += "\n" + line.strip()
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


class PackageTest(harness.WrappedProgramTest):
    def setUp(self):
        super().setUp()
        debs = glob.glob(os.path.join(DEB_DIR, "*.deb"))
        self.assertEqual(len(debs), 1, "one package in %s: %s" % (DEB_DIR, debs))
        self.deb = debs[0]

    def install(self) -> str:
        """The package unpacked into a scratch root; that root."""
        root = os.path.join(self.dir, "root")
        subprocess.run(["dpkg", "-x", self.deb, root], check=True, stdin=subprocess.DEVNULL,
                       timeout=harness.DEADLINE)
        return root

    def test_Control(self):
        fields = control_fields(self.deb)
        self.assertEqual(fields["Package"], "viitenumero")
        self.assertEqual(fields["Version"], VERSION)
        self.assertEqual(fields["Architecture"], output("dpkg", "--print-architecture").strip())
        self.assertRegex(fields["Maintainer"], r"^[^<>]+ <[^<>@\s]+@[^<>\s]+>$")
        summary, _, long_description = fields["Description"].partition("\n")
        self.assertIn("reference numbers", summary)
        self.assertIn("kirjuri", long_description)
        # dpkg-shlibdeps found them in the binaries: every one with the
        # least version the binaries need. The C++ runtime is linked in.
        depends = dict(re.fullmatch(r"(\S+) \((>= \S+)\)", d.strip()).groups()
                       for d in fields["Depends"].split(","))
        for library in ("libc6", "libcairo2", "libcups2", "fonts-urw-base35"):
            self.assertIn(library, depends)
        # Neither are ncurses and its terminfo library; the terminal
        # descriptions they read are the essential ncurses-base's.
        for linked_in in ("libstdc++6", "libncursesw6", "libtinfo6"):
            self.assertNotIn(linked_in, depends)

    def test_Contents(self):
        files = {}
        for line in output("dpkg-deb", "-c", self.deb).splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            if not mode.startswith("d"):
                files[path] = (mode, owner)
        expected = {"./usr/bin/%s" % p: ("-rwxr-xr-x", "root/root") for p in PROGRAMS}
        expected.update({"./usr/share/man/man1/%s.gz" % p: ("-rw-r--r--", "root/root")
                         for p in PAGES})
        expected["./usr/share/doc/viitenumero/copyright"] = ("-rw-r--r--", "root/root")
        expected[MODULE] = ("-rw-r--r--", "root/root")
        self.assertEqual(files, expected)

    def test_CopyrightFile(self):
        # Debian's machine-readable form, the same text as in the sources.
        root = self.install()
        with open(os.path.join(root, "usr/share/doc/viitenumero/copyright"), "rb") as f:
            installed = f.read()
        with open(os.path.join(SOURCE, "docs/copyright"), "rb") as f:
            self.assertEqual(installed, f.read())
        self.assertTrue(installed.startswith(
            b"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn(b"\nUpstream-Name: viitenumero\n", installed)

    def test_InstalledManualPages(self):
        root = self.install()
        for page in PAGES:
            with self.subTest(page=page):
                with gzip.open(os.path.join(root, "usr/share/man/man1", page + ".gz")) as f:
                    installed = f.read()
                with open(os.path.join(SOURCE, "docs/man", page), "rb") as f:
                    self.assertEqual(installed, f.read())
                # The page's header names the version of the programs.
                header = next(line for line in installed.decode().splitlines()
                              if line.startswith(".TH "))
                self.assertIn('"viitenumero %s"' % VERSION, header)

    def test_InstalledKirjuriLoadsItsPrintModule(self):
        # A PDF file's pages come from the print module: the installed
        # kirjuri finds it in the package's library folder, takes it, and
        # prints the alignment page as one exact page.
        root = self.install()
        self.assertTrue(os.path.isfile(os.path.join(root, MODULE)))
        # It is the stripped module, which keeps its build id: the one the
        # installed kirjuri looks for before it maps the module.
        sections = output("readelf", "-SW", os.path.join(root, MODULE))
        self.assertNotIn(".symtab", sections)
        self.assertIn(".note.gnu.build-id", sections)
        with open(os.path.join(self.dir, "REFS.TXT"), "wb") as f:
            f.write(b"10003\r\n")
        pdf = os.path.join(self.dir, "forms.pdf")
        t = self.start_wrapped([os.path.join(root, "usr/bin/kirjuri")], env={"KIRJURI_PRINTER": pdf})
        self.set_up_forms(t)
        t.send_keys("Enter")
        t.wait_until(lambda: os.path.exists(pdf), "the PDF file")
        t.send_keys("Escape")
        t.wait_for("Valitse vaihtoehdon numero", row=19)
        self.assertEqual(self.quit_from_start(t, row=19), 0)
        info = output("pdfinfo", pdf)
        self.assertRegex(info, r"(?m)^Pages:\s+1$")

    def test_InstalledProgramsStart(self):
        root = self.install()
        titles = {"laskuri": ("- viitteen generointi -", "Anna ensimmäinen viitenumero..:", 12),
                  "kirjuri": ("- tulostus -", "Valitse vaihtoehdon numero", 19)}
        for program, (subtitle, prompt, prompt_row) in titles.items():
            with self.subTest(program=program):
                binary = os.path.join(root, "usr/bin", program)
                self.assertEqual(output(binary, "--version"),
                                 "%s (viitenumero) %s\n" % (program, VERSION))
                t = self.start_wrapped([binary])
                t.wait_for("V I I T E N U M E R O", row=4)
                t.wait_for(subtitle, row=5)
                t.wait_for(prompt, row=prompt_row)
                t.send_keys("Escape")
                t.wait_for("Lopetetaanko (k/e) ?", row=prompt_row)
                self.type_and_end(t, "k")
                t.close()

    def set_up_forms(self, t: harness.Tmux):
        """From kirjuri's start: form type 1, REFS.TXT, line 30, column 40."""
        t.wait_for("Valitse vaihtoehdon numero", row=19)
        self.type(t, "1", "Viitenumerotiedoston polku ja nimi:", row=12)
        self.type(t, "REFS.TXT", "Anna rivi, jolle viite tulostetaan:", row=13)
        self.type(t, "30", "Viitenumeron sarake...............:", row=14)
        self.type(t, "40", "Valitse toiminta", row=19)

    def type_and_end(self, t: harness.Tmux, text: str):
        t.send_text(text)
        t.send_keys("Enter")
        self.assertEqual(self.wait_end(t), 0)

    def test_InstalledKirjuriPrintsAnAlignmentPage(self):
        # The typical use, from the installed programs: a run to a file,
        # then an alignment page and the first form on a file printer.
        bin_dir = os.path.join(self.install(), "usr/bin")
        t = self.start_wrapped([os.path.join(bin_dir, "laskuri")])
        t.wait_for("Anna ensimmäinen viitenumero..:", row=12)
        self.type(t, "1000", "Anna viimeinen viitenumero....:", row=13)
        self.type(t, "1099", "Tulostus Ruudulle/Tiedostoon..:", row=14)
        t.send_text("t")
        t.wait_for("Anna tiedoston nimi", row=16)
        self.type(t, "refs.txt", "Ok ? (k/e)", row=8)
        self.type_and_end(t, "k")
        with open(os.path.join(self.dir, "REFS.TXT"), "rb") as f:
            self.assertEqual(f.read(7), b"10003\r\n")
        t.close()

        paper = os.path.join(self.dir, "paper.prn")
        t = self.start_wrapped([os.path.join(bin_dir, "kirjuri")], env={"KIRJURI_PRINTER": paper})
        self.set_up_forms(t)
        alignment = b"".join((b" " * 40 + b"123456789012345678" if i == 30 else b" %d " % i) + b"\r\n"
                             for i in range(1, 73))
        form = b"".join((b" " * 40 + b"10003" if i == 30 else b"") + b"\r\n" for i in range(1, 73))

        def printed() -> bytes:
            try:
                with open(paper, "rb") as f:
                    return f.read()
            except FileNotFoundError:
                return b""
        t.send_keys("Enter")
        t.wait_until(lambda: printed() == alignment, "the alignment page")
        self.type(t, "t", "Tulostaa sivun  1", row=12)
        t.send_keys("Enter")
        t.wait_for("Tulostaa sivun  2", row=12)
        t.wait_until(lambda: printed() == alignment + form, "the first form")
        self.type(t, "", "Tulostaa sivun  3", row=12)  # Enter: the second form
        t.send_keys("Escape")
        t.wait_for("Valitse vaihtoehdon numero", row=19)
        t.send_keys("Escape")
        t.wait_for("Lopetetaanko (k/e) ?", row=19)
        self.type_and_end(t, "k")
        self.assertEqual(len(printed()), len(alignment) + 2 * len(form))


if __name__ == "__main__":
    unittest.main()
