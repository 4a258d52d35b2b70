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
    def test_the_kit_keeps_its_layers(self):
        self.assertEqual(layers.offences(REPO), [])


class CheckTest(unittest.TestCase):
    # (what, files, the offence's start, or None for a tree that passes)
    CASES = [
        ("own and lower layers pass",
         {"kit/channels/console.h": '#include "kit/model/screen.h"\n#include "kit/system/fd_output.h"\n'
                                    '#include "kit/channels/other.h"\n#include <string>\n'},
         None),
        ("the model reaching up to the console",
         {"kit/model/numbers.cpp": '#include "kit/model/numbers.h"\n#include "kit/channels/console.h"\n'},
         "kit/model/numbers.cpp:2: model includes kit/channels/console.h"),
        ("a channel reaching up to the terminal",
         {"kit/channels/console.cpp": '  #  include "kit/platform/terminal.h"\n'},
         "kit/channels/console.cpp:1: channels includes kit/platform/terminal.h"),
        ("the kit knowing a program",
         {"kit/screens/title.cpp": '#include "generator/dialogue.h"\n'},
         "kit/screens/title.cpp:1: the kit includes the program file generator/dialogue.h"),
        ("a source outside every layer",
         {"kit/console.h": "// nothing\n"},
         "kit/console.h: not in a layer folder"),
        ("an include of the flat kit",
         {"kit/model/screen.cpp": '#include "kit/screen.h"\n'},
         "kit/model/screen.cpp:1: kit/screen.h is in no layer"),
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
