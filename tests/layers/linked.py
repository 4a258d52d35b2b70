"""kirjuri and its print module as linked: kirjuri needs none of the print
server's and the pages' libraries, not even through another library; the
module needs them all (so the package's dependencies, read from the
binaries, still name them) and shows one symbol, its entry point.

    python3 linked.py KIRJURI MODULE
"""

import re
import subprocess
import sys
import unittest

LIBRARIES = ("libcups.so", "libcairo.so", "libfreetype.so", "libzint.so")


def needed(binary):
    """The libraries `binary` names (DT_NEEDED)."""
    out = subprocess.run(["readelf", "-d", binary], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def loaded(binary):
    """Every library the dynamic linker loads for `binary`, its own and theirs."""
    out = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
    return [line.split()[0] for line in out.splitlines() if line.strip()]


def of(names):
    return sorted(lib for lib in LIBRARIES if any(n.startswith(lib) for n in names))


class Linked(unittest.TestCase):
    kirjuri = module = ""

    def test_kirjuri_loads_none_of_the_libraries(self):
        self.assertEqual(of(needed(self.kirjuri)), [])
        self.assertEqual(of(loaded(self.kirjuri)), [])

    def test_the_module_needs_them_and_shows_its_entry_point_only(self):
        self.assertEqual(of(needed(self.module)), sorted(LIBRARIES))
        out = subprocess.run(["nm", "-D", "--defined-only", self.module], capture_output=True, text=True,
                             check=True).stdout
        self.assertEqual([line.split()[-1] for line in out.splitlines()], ["kirjuri_print_entry"])


if __name__ == "__main__":
    Linked.kirjuri, Linked.module = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    unittest.main()
