"""The layers of the source tree, as its folders: which include lines cross them the wrong way.

Every source of the programs lies in one of these folders ("rooms"), and a
room may include only the rooms it stands on:

    kit/model                pure values and rules
    kit/payments             the reference rules both programs use      model
    kit/system               thin system-call helpers                   model
    kit/channels             what the dialogues call                    model, system
    kit/screens              widgets and the dialogue loop              ... channels
    kit/terminal             the real terminal                          ... screens
    laskuri                  laskuri                                    the kit
    kirjuri/pages            exact pages                                the kit
    kirjuri/printer          the sink base and the map of the setting   the kit, kirjuri/pages
    kirjuri/destinations     kirjuri's own side of the printer          ... kirjuri/printer
    kirjuri/print_module     the print module's side                    ... kirjuri/printer, and of
                                                                        kirjuri/destinations only
                                                                        the interface header
    kirjuri                  kirjuri's forms, dialogue and main         the kit, pages, printer,
                                                                        destinations

So the kit never includes a program, laskuri and kirjuri never include each
other, and nothing climbs back up. Third-party headers stay in the rooms
that need them: curses and terminfo in kit/terminal, libcups in
kirjuri/print_module (and its raster writer in kirjuri/pages), cairo,
freetype, zint and zlib in kirjuri/pages, the XML reader in laskuri.

kirjuri itself links none of libcups, cairo, FreeType and zint: what does
is its print module, kirjuri-print.so, which it opens at the first use of a
destination that needs it and calls through one interface header
(kirjuri/destinations/print_module.h). That header is the boundary: the
module's side (kirjuri/print_module) includes nothing of kirjuri's own side
but it, and kirjuri's own side (kirjuri's folder, kirjuri/printer and
kirjuri/destinations, with the printer's base in kirjuri/printer that both
sides link) includes nothing of the module's side, nor the headers of the
pages' drawing that only the module links.

Every CMake target's include root is the repository root, so the compiler
would take a wrong include without a word; this check is what keeps the
rooms apart.

    python3 layers.py [ROOT]     prints each offence and exits 1, or exits 0
"""

import os
import re
import sys

KIT = ["kit/model", "kit/payments", "kit/system", "kit/channels", "kit/screens", "kit/terminal"]

# Each room and the rooms it may include (its own always).
ROOMS = {
    "kit/model": [],
    "kit/payments": ["kit/model"],
    "kit/system": ["kit/model"],
    "kit/channels": ["kit/model", "kit/system"],
    "kit/screens": ["kit/model", "kit/system", "kit/channels"],
    "kit/terminal": ["kit/model", "kit/system", "kit/channels", "kit/screens"],
    "laskuri": KIT,
    "kirjuri/pages": KIT,
    "kirjuri/printer": KIT + ["kirjuri/pages"],
    "kirjuri/destinations": KIT + ["kirjuri/pages", "kirjuri/printer"],
    "kirjuri/print_module": KIT + ["kirjuri/pages", "kirjuri/printer"],
    "kirjuri": KIT + ["kirjuri/pages", "kirjuri/printer", "kirjuri/destinations"],
}
TOPS = ["kit", "laskuri", "kirjuri"]

# Third-party headers (the start of what stands between < and >) and the
# rooms where each may be included.
THIRD_PARTY = {
    "curses.h": ["kit/terminal"],
    "ncurses": ["kit/terminal"],
    "term.h": ["kit/terminal"],
    "cups/raster.h": ["kirjuri/print_module", "kirjuri/pages"],
    "cups/": ["kirjuri/print_module"],
    "cairo": ["kirjuri/pages"],
    "ft2build.h": ["kirjuri/pages"],
    "freetype": ["kirjuri/pages"],
    "zint.h": ["kirjuri/pages"],
    "zlib.h": ["kirjuri/pages"],
    "libxml/": ["laskuri"],
}

# The print module's boundary: its side, the one header both sides share,
# kirjuri's own side (of which the module includes nothing but that header),
# and all that kirjuri links (its own side and the printer's base, which
# include nothing of the module, nor a header of the pages that only the
# module links).
MODULE_SIDE = "kirjuri/print_module"
INTERFACE = "kirjuri/destinations/print_module.h"
OWN_SIDE = ("kirjuri", "kirjuri/destinations")
PROGRAM_SIDE = OWN_SIDE + ("kirjuri/printer",)
MODULE_ONLY = ("kirjuri/pages/page_font.h", "kirjuri/pages/page_raster.h", "kirjuri/pages/pdf_document.h")

SOURCE = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>")


def room_of(path):
    """The room of a path ("kit/model/screen.h" is kit/model, "kirjuri/main.cpp" is
    kirjuri), or None for a path in no room."""
    parts = path.split("/")
    if len(parts) >= 3 and "/".join(parts[:2]) in ROOMS:
        return "/".join(parts[:2])
    if len(parts) == 2 and parts[0] in ("laskuri", "kirjuri"):
        return parts[0]
    return None


def third_party_rooms(header):
    """The rooms where a system header may be included, or None where any may."""
    for start, rooms in THIRD_PARTY.items():
        if header.startswith(start):
            return rooms
    return None


def program_side(path):
    """The file is of kirjuri's own side of its print module."""
    return room_of(path) in PROGRAM_SIDE


def offences(root):
    """Every offence below root's program folders, as "file:line: what" lines, in file order."""
    found = []
    for top in TOPS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE):
                    path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                    found += offences_of(root, path)
    return found


def offences_of(root, path):
    own = room_of(path)
    if own is None:
        return [f"{path}: not in a room ({', '.join(ROOMS)})"]
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            where = f"{path}:{number}"
            m = SYSTEM_INCLUDE.match(line)
            if m:
                allowed = third_party_rooms(m.group(1))
                if allowed is not None and own not in allowed:
                    found.append(f"{where}: {own} includes <{m.group(1)}>, which belongs in "
                                 f"{' or '.join(allowed)}")
                continue
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            top = target.split("/")[0]
            theirs = room_of(target)
            if top not in TOPS:
                found.append(f"{where}: {target} is not named from the repository root")
            elif theirs is None:
                found.append(f"{where}: {target} is in no room")
            elif target in MODULE_ONLY and program_side(path):
                found.append(f"{where}: {path} includes {target}, which only kirjuri's print module links")
            elif own == MODULE_SIDE and target == INTERFACE:
                continue
            elif own == MODULE_SIDE and theirs in OWN_SIDE:
                found.append(f"{where}: the print module includes {target} of kirjuri's own side; it meets "
                             f"that side only through {INTERFACE}")
            elif theirs == MODULE_SIDE and program_side(path):
                found.append(f"{where}: kirjuri's own side includes {target} of the print module; it meets "
                             f"the module only through {INTERFACE}")
            elif theirs == own or theirs in ROOMS[own]:
                continue
            elif own.startswith("kit") and not theirs.startswith("kit"):
                found.append(f"{where}: the kit includes the program file {target}")
            elif own.split("/")[0] != theirs.split("/")[0] and not theirs.startswith("kit"):
                found.append(f"{where}: {own} includes {target} of the other program")
            else:
                found.append(f"{where}: {own} includes {target} of the higher room {theirs}")
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    bad = offences(os.path.abspath(root))
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
