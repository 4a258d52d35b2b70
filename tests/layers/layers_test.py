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
                              '#include "kirjuri/pages/page.h"\n#include "kirjuri/dialogue.h"\n'
                              '#include "kirjuri/printer/printer_sink.h"\n',
          "kirjuri/print_module/cups.cpp": '#include <cups/cups.h>\n#include "kirjuri/pages/page.h"\n'
                                           '#include "kirjuri/printer/printer_sink.h"\n',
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
        ("the pages climbing up to the printer's base",
         {"kirjuri/pages/page.cpp": '#include "kirjuri/printer/printer_sink.h"\n'},
         "kirjuri/pages/page.cpp:1: kirjuri/pages includes kirjuri/printer/printer_sink.h of the higher"),
        ("the printer's base climbing up to a destination",
         {"kirjuri/printer/printer_sink.cpp": '#include "kirjuri/destinations/sink_factory.h"\n'},
         "kirjuri/printer/printer_sink.cpp:1: kirjuri/printer includes kirjuri/destinations/sink_factory.h of "
         "the higher"),
        ("a destination climbing up to the dialogue",
         {"kirjuri/destinations/printer_devices.cpp": '#include "kirjuri/dialogue.h"\n'},
         "kirjuri/destinations/printer_devices.cpp:1: kirjuri/destinations includes kirjuri/dialogue.h"),
        ("a cups header outside the print module",
         {"kirjuri/dialogue.cpp": '#include <cups/cups.h>\n'},
         "kirjuri/dialogue.cpp:1: kirjuri includes <cups/cups.h>, which belongs in kirjuri/print_module"),
        ("a cups header on kirjuri's own side of the printer",
         {"kirjuri/destinations/sink_factory.cpp": '#include <cups/cups.h>\n'},
         "kirjuri/destinations/sink_factory.cpp:1: kirjuri/destinations includes <cups/cups.h>, which belongs in "
         "kirjuri/print_module"),
        ("curses outside the terminal",
         {"kit/channels/console.cpp": '#include <curses.h>\n'},
         "kit/channels/console.cpp:1: kit/channels includes <curses.h>, which belongs in kit/terminal"),
        ("cairo in the print module",
         {"kirjuri/print_module/pdf.cpp": '#include <cairo.h>\n'},
         "kirjuri/print_module/pdf.cpp:1: kirjuri/print_module includes <cairo.h>, which belongs in "
         "kirjuri/pages"),
        ("zint in the kit",
         {"kit/payments/bank_barcode.cpp": '#include <zint.h>\n'},
         "kit/payments/bank_barcode.cpp:1: kit/payments includes <zint.h>"),
        ("the XML reader in kirjuri",
         {"kirjuri/main.cpp": '#include <libxml/xmlreader.h>\n'},
         "kirjuri/main.cpp:1: kirjuri includes <libxml/xmlreader.h>, which belongs in laskuri"),
        ("the module's own files include what it links, and the interface header",
         {"kirjuri/print_module/print_module.cpp": '#include "kirjuri/print_module/print_server_sink.h"\n'
                                                   '#include "kirjuri/pages/page_font.h"\n'
                                                   '#include "kirjuri/destinations/print_module.h"\n',
          "kirjuri/print_module/linked_sinks.cpp": '#include "kirjuri/print_module/pdf_file_sink.h"\n'
                                                   '#include "kirjuri/printer/library_sinks.h"\n'},
         None),
        ("the print module including a header of kirjuri's own side",
         {"kirjuri/print_module/print_server_sink.cpp": '#include "kirjuri/destinations/print_module.h"\n'
                                                        '#include "kirjuri/destinations/printer_devices.h"\n'},
         "kirjuri/print_module/print_server_sink.cpp:2: the print module includes "
         "kirjuri/destinations/printer_devices.h of kirjuri's own side"),
        ("the print module reaching up to kirjuri's dialogue",
         {"kirjuri/print_module/print_module.cpp": '#include "kirjuri/dialogue.h"\n'},
         "kirjuri/print_module/print_module.cpp:1: the print module includes kirjuri/dialogue.h of kirjuri's own"),
        ("kirjuri's own side including a header of the print module",
         {"kirjuri/destinations/module_sink.cpp": '#include "kirjuri/print_module/print_server_sink.h"\n'},
         "kirjuri/destinations/module_sink.cpp:1: kirjuri's own side includes "
         "kirjuri/print_module/print_server_sink.h of the print module"),
        ("kirjuri's main including a header of the print module",
         {"kirjuri/main.cpp": '#include "kirjuri/print_module/linked_sinks.h"\n'},
         "kirjuri/main.cpp:1: kirjuri's own side includes kirjuri/print_module/linked_sinks.h"),
        ("the printer's base including a header of the print module",
         {"kirjuri/printer/library_sinks.h": '#include "kirjuri/print_module/pdf_file_sink.h"\n'},
         "kirjuri/printer/library_sinks.h:1: kirjuri's own side includes kirjuri/print_module/pdf_file_sink.h"),
        ("kirjuri's main reaching past the module to the page font",
         {"kirjuri/main.cpp": '#include "kirjuri/pages/page_settings.h"\n#include "kirjuri/pages/page_font.h"\n'},
         "kirjuri/main.cpp:2: kirjuri/main.cpp includes kirjuri/pages/page_font.h, which only kirjuri's print "
         "module links"),
        ("the factory reaching past the module to the PDF writer",
         {"kirjuri/destinations/sink_factory.cpp": '#include "kirjuri/pages/pdf_document.h"\n'},
         "kirjuri/destinations/sink_factory.cpp:1: kirjuri/destinations/sink_factory.cpp includes "
         "kirjuri/pages/pdf_document.h, which only"),
        ("the printer's base reaching past the module to the raster page",
         {"kirjuri/printer/printer_sink.cpp": '#include "kirjuri/pages/page_raster.h"\n'},
         "kirjuri/printer/printer_sink.cpp:1: kirjuri/printer/printer_sink.cpp includes "
         "kirjuri/pages/page_raster.h, which only"),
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
