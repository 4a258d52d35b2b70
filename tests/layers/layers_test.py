"""The layer check on the repository as it is, and on small trees that break it."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import layers  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def tree(files):
    """A temporary repository holding `files` (path -> text)."""
    root = tempfile.mkdtemp()
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    return root


class RepositoryTest(unittest.TestCase):
    def test_the_tree_keeps_its_rooms(self):
        self.assertEqual(layers.offences(REPO), [])


class CheckTest(unittest.TestCase):
    # (what, files, the offence's start, or None for a tree that passes)
    CASES = [
        ("own and lower layers pass",
         {"kit/channels/console.h": '#include "kit/model/screen.h"\n#include "kit/system/fd_output.h"\n'
                                    '#include "kit/channels/other.h"\n#include <string>\n'},
         None),
        ("a program on the kit and its own rooms passes",
         {"kirjuri/main.cpp": '#include "kit/terminal/terminal.h"\n#include "kirjuri/destinations/x.h"\n'
                              '#include "kirjuri/pages/page.h"\n#include "kirjuri/dialogue.h"\n',
          "kirjuri/destinations/cups.cpp": '#include <cups/cups.h>\n#include "kirjuri/pages/page.h"\n',
          "laskuri/paid.cpp": '#include <libxml/xmlreader.h>\n#include "kit/payments/rf.h"\n'},
         None),
        ("the model reaching up to the console",
         {"kit/model/numbers.cpp": '#include "kit/model/numbers.h"\n#include "kit/channels/console.h"\n'},
         "kit/model/numbers.cpp:2: kit/model includes kit/channels/console.h of the higher room"),
        ("a channel reaching up to the terminal",
         {"kit/channels/console.cpp": '  #  include "kit/terminal/terminal.h"\n'},
         "kit/channels/console.cpp:1: kit/channels includes kit/terminal/terminal.h of the higher room"),
        ("the payment rules reaching the file helpers",
         {"kit/payments/rf.cpp": '#include "kit/system/fd_output.h"\n'},
         "kit/payments/rf.cpp:1: kit/payments includes kit/system/fd_output.h"),
        ("the kit knowing a program",
         {"kit/screens/title.cpp": '#include "laskuri/dialogue.h"\n'},
         "kit/screens/title.cpp:1: the kit includes the program file laskuri/dialogue.h"),
        ("kirjuri including laskuri",
         {"kirjuri/pages/page.cpp": '#include "laskuri/check.h"\n'},
         "kirjuri/pages/page.cpp:1: kirjuri/pages includes laskuri/check.h of the other program"),
        ("laskuri including kirjuri",
         {"laskuri/main.cpp": '#include "kirjuri/form_page.h"\n'},
         "laskuri/main.cpp:1: laskuri includes kirjuri/form_page.h of the other program"),
        ("the pages climbing up to the destinations",
         {"kirjuri/pages/page.cpp": '#include "kirjuri/destinations/printer_sink.h"\n'},
         "kirjuri/pages/page.cpp:1: kirjuri/pages includes kirjuri/destinations/printer_sink.h of the higher"),
        ("a destination climbing up to the dialogue",
         {"kirjuri/destinations/printer_cups.cpp": '#include "kirjuri/dialogue.h"\n'},
         "kirjuri/destinations/printer_cups.cpp:1: kirjuri/destinations includes kirjuri/dialogue.h"),
        ("a cups header outside the destinations",
         {"kirjuri/dialogue.cpp": '#include <cups/cups.h>\n'},
         "kirjuri/dialogue.cpp:1: kirjuri includes <cups/cups.h>, which belongs in kirjuri/destinations"),
        ("curses outside the terminal",
         {"kit/channels/console.cpp": '#include <curses.h>\n'},
         "kit/channels/console.cpp:1: kit/channels includes <curses.h>, which belongs in kit/terminal"),
        ("cairo in the destinations",
         {"kirjuri/destinations/pdf.cpp": '#include <cairo.h>\n'},
         "kirjuri/destinations/pdf.cpp:1: kirjuri/destinations includes <cairo.h>, which belongs in "
         "kirjuri/pages"),
        ("zint in the kit",
         {"kit/payments/bank_barcode.cpp": '#include <zint.h>\n'},
         "kit/payments/bank_barcode.cpp:1: kit/payments includes <zint.h>"),
        ("the XML reader in kirjuri",
         {"kirjuri/main.cpp": '#include <libxml/xmlreader.h>\n'},
         "kirjuri/main.cpp:1: kirjuri includes <libxml/xmlreader.h>, which belongs in laskuri"),
        ("the module's own files include what it links",
         {"kirjuri/destinations/print_module.cpp": '#include "kirjuri/destinations/printer_cups.h"\n'
                                                   '#include "kirjuri/pages/page_font.h"\n',
          "kirjuri/destinations/library_sinks.cpp": '#include "kirjuri/destinations/pdf_file_sink.h"\n'},
         None),
        ("kirjuri's main reaching past the module to the page font",
         {"kirjuri/main.cpp": '#include "kirjuri/pages/page_settings.h"\n#include "kirjuri/pages/page_font.h"\n'},
         "kirjuri/main.cpp:2: kirjuri/main.cpp includes kirjuri/pages/page_font.h, which only kirjuri's print "
         "module links"),
        ("the factory making the print server's sink itself",
         {"kirjuri/destinations/printer_destination.cpp": '#include "kirjuri/destinations/printer_cups.h"\n'},
         "kirjuri/destinations/printer_destination.cpp:1: kirjuri/destinations/printer_destination.cpp includes "
         "kirjuri/destinations/printer_cups.h, which only"),
        ("the check of the module's file reaching into the module",
         {"kirjuri/destinations/module_check.cpp": '#include "kirjuri/destinations/ipp_client.h"\n'},
         "kirjuri/destinations/module_check.cpp:1: kirjuri/destinations/module_check.cpp includes "
         "kirjuri/destinations/ipp_client.h, which only"),
        ("the library sinks' header naming the PDF file's",
         {"kirjuri/destinations/library_sinks.h": '#include "kirjuri/destinations/pdf_file_sink.h"\n'},
         "kirjuri/destinations/library_sinks.h:1: kirjuri/destinations/library_sinks.h includes"),
        ("a source outside every room",
         {"kit/console.h": "// nothing\n"},
         "kit/console.h: not in a room"),
        ("a program source in an unknown folder",
         {"kirjuri/extra/thing.cpp": "// nothing\n"},
         "kirjuri/extra/thing.cpp: not in a room"),
        ("an include of the flat kit",
         {"kit/model/screen.cpp": '#include "kit/screen.h"\n'},
         "kit/model/screen.cpp:1: kit/screen.h is in no room"),
        ("a relative include",
         {"kit/model/screen.cpp": '#include "screen.h"\n'},
         "kit/model/screen.cpp:1: screen.h is not named from the repository root"),
    ]

    def test_cases(self):
        for what, files, offence in self.CASES:
            with self.subTest(what):
                found = layers.offences(tree(files))
                if offence is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(offence), found)

    def test_the_command_fails_on_an_offence(self):
        root = tree({"kit/model/a.h": '#include "kit/screens/b.h"\n'})
        self.assertEqual(layers.main(["layers.py", root]), 1)
        self.assertEqual(layers.main(["layers.py", REPO]), 0)


if __name__ == "__main__":
    unittest.main()
