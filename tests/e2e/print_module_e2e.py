"""kirjuri's print module, end to end: the built program in tmux at 80 x 25.
The print server's and the pages' libraries are in kirjuri's address space
(/proc/PID/maps) only once a destination that needs them is used; a module
that is missing, no module, cut short or of another build is a clear
failure with its cause, never a crash.

    python3 print_module_e2e.py KIRJURI [KirjuriPrintModuleE2E.test_NAME ...]
"""

import os
import shutil
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from kirjuri_steps import FORM_MENU, RECOVERY, KirjuriSteps  # noqa: E402

MODULE = "kirjuri-print.so"
# The libraries that only the module links, as their files begin.
LIBRARIES = ("libcups.so", "libcairo.so", "libfreetype.so", "libzint.so", MODULE)


def cut_in_its_code(module: bytes) -> bytes:
    """The module cut in the middle of its second loaded segment, its code:
    what dlopen would map past the end of the file."""
    phoff, = struct.unpack_from("<Q", module, 32)
    phentsize, phnum = struct.unpack_from("<HH", module, 54)
    loads = [(offset, size) for p_type, offset, size in
             (struct.unpack_from("<I4xQ16xQ", module, phoff + i * phentsize) for i in range(phnum))
             if p_type == 1]  # PT_LOAD
    offset, size = loads[1]
    return module[:offset + size // 2]


def of_another_build(module: bytes) -> bytes:
    """The module with the last byte of its build id changed (its note: the
    name's and the id's sizes, NT_GNU_BUILD_ID, "GNU", then the id)."""
    at = module.index(struct.pack("<III", 4, 20, 3) + b"GNU\0") + 16 + 19
    return module[:at] + bytes([module[at] ^ 1]) + module[at + 1:]


def mapped(pid: int):
    """Those of LIBRARIES that the process `pid` has mapped, sorted."""
    with open("/proc/%d/maps" % pid) as f:
        files = {os.path.basename(line.split()[-1]) for line in f if "/" in line}
    return sorted({lib for lib in LIBRARIES for name in files if name.startswith(lib)})


class KirjuriPrintModuleE2E(KirjuriSteps, harness.WrappedProgramTest):
    kirjuri = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""

    def program_pid(self, t) -> int:
        kids = []
        t.wait_until(lambda: kids.extend(harness.children(t.pid())) or kids, "the program to start")
        return kids[0]

    def nowhere(self):
        """A print server that is not there, whatever runs on this machine."""
        return {"CUPS_SERVER": os.path.join(self.dir, "no-cups.sock")}

    def test_LibrariesAreLoadedOnlyForTheDestinationsThatNeedThem(self):
        self.write_list([b"10003", b"10016"])
        everything = sorted(LIBRARIES)
        # The setting; what is mapped at the form menu; what is mapped once
        # the first form has gone (the second is asked for) or failed.
        printed = "Tulostaa sivun  2"
        cases = [
            ("forms.prn", [], [], printed),
            ("/dev/null", [], [], printed),
            ("|cat > paper.txt", [], [], printed),
            # The font of a PDF file is loaded before the screen.
            ("forms.pdf", everything, everything, printed),
            # No print server to reach: the module is loaded at the first
            # use all the same, which fails.
            ("cups:forms", [], everything, RECOVERY),
        ]
        for printer, at_start, after_use, after in cases:
            with self.subTest(printer=printer):
                t = self.start_wrapped([self.kirjuri], env=dict(self.nowhere(), KIRJURI_PRINTER=printer))
                t.wait_for(FORM_MENU, row=19)
                pid = self.program_pid(t)
                self.assertEqual(mapped(pid), at_start)
                self.set_up_forms(t)
                self.assertEqual(mapped(pid), at_start)
                self.type(t, "t", "Tulostaa sivun  1", row=12)
                t.send_keys("Enter")  # the first form
                t.wait_for(after)
                self.assertEqual(mapped(pid), after_use)
                t.close()

    def test_AModuleThatCannotBeLoadedIsAFailureWithItsCause(self):
        # kirjuri copied where no module stands beside it, nor in the
        # installation's folder; then with a file of the module's name that
        # is no shared object, the module cut short, and the module of
        # another build.
        folder = os.path.join(self.dir, "bin")
        os.mkdir(folder)
        kirjuri = os.path.join(folder, "kirjuri")
        shutil.copy(self.kirjuri, kirjuri)
        with open(os.path.join(os.path.dirname(self.kirjuri), MODULE), "rb") as f:
            module = f.read()
        self.write_list([b"10003"])
        placed = os.path.join(folder, MODULE)
        failed = "cannot load the print module %s: " % placed
        for case, contents, cause in (
                ("missing", None, "the print module %s is missing" % MODULE),
                ("garbage", b"no shared object\n", failed + "it is no ELF file"),
                ("cut short", cut_in_its_code(module), failed + "it is cut short ("),
                ("another build", of_another_build(module),
                 failed + "it is not the module this kirjuri was built with (build id ")):
            with self.subTest(module=case):
                if contents is not None:
                    with open(placed, "wb") as f:
                        f.write(contents)
                # A PDF file is refused before the screen: one line, status 1.
                r = subprocess.run([kirjuri], env=harness.clean_environment({"KIRJURI_PRINTER": "forms.pdf"}),
                                   cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True, text=True)
                self.assertEqual((r.returncode, r.stdout), (1, ""))
                self.assertTrue(r.stderr.startswith("kirjuri: " + cause), r.stderr)
                self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
                # A print server's destination, a queue or the server's
                # default, fails at its first use: the recovery screen, and
                # the cause below the last screen.
                for printer, label in (("cups:forms", "printer cups:forms"), ("cups:", "printer cups")):
                    with self.subTest(printer=printer):
                        t = self.start_wrapped([kirjuri], env=dict(self.nowhere(), KIRJURI_PRINTER=printer))
                        t.wait_for(FORM_MENU, row=19)
                        self.set_up_forms(t)
                        t.send_keys("Enter")  # the alignment page
                        t.wait_for(RECOVERY, row=17)
                        self.assertEqual(self.quit_from_recovery(t), 0)
                        rows = self.before_exit_line(t)
                        starts = [i for i, r in enumerate(rows) if r.startswith("kirjuri:")]
                        self.assertEqual(len(starts), 1, rows)
                        # The one cause, broken between words at 80 columns.
                        told = " ".join(r.strip() for r in rows[starts[0]:] if r.strip())
                        self.assertTrue(told.startswith("kirjuri: %s: %s" % (label, cause)), told)
                        t.close()

if __name__ == "__main__":
    unittest.main()
