"""The kit's layers, as its folders: which include lines cross them the wrong way.

kit/ holds one folder per layer, lowest first:

    model < system < channels < screens < platform

A file may include its own layer and the layers below it, never a higher one,
never a program's folder (generator/, printer/), and every kit source lies in
one of the layer folders. Every CMake target's include root is the
repository root, so the compiler would take an upward include without a word;
this check is what keeps the layers apart.

    python3 layers.py [ROOT]     prints each offence and exits 1, or exits 0
"""

import os
import re
import sys

LAYERS = ["model", "system", "channels", "screens", "platform"]
PROGRAMS = ["generator", "printer"]
SOURCE = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    """The layer of a path below kit/ ("kit/model/screen.h" is model), or None."""
    parts = path.split("/")
    if len(parts) >= 3 and parts[0] == "kit" and parts[1] in LAYERS:
        return parts[1]
    return None


def offences(root):
    """Every offence below root/kit, as "file:line: what" lines, in file order."""
    found = []
    kit = os.path.join(root, "kit")
    for folder, dirs, files in os.walk(kit):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            own = layer_of(path)
            if own is None:
                found.append(f"{path}: not in a layer folder ({', '.join(LAYERS)})")
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    where = f"{path}:{number}"
                    top = target.split("/")[0]
                    if top in PROGRAMS:
                        found.append(f"{where}: the kit includes the program file {target}")
                    elif top != "kit":
                        found.append(f"{where}: {target} is not named from the repository root")
                    elif layer_of(target) is None:
                        found.append(f"{where}: {target} is in no layer")
                    elif LAYERS.index(layer_of(target)) > LAYERS.index(own):
                        found.append(f"{where}: {own} includes {target} of the higher layer "
                                     f"{layer_of(target)}")
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    bad = offences(os.path.abspath(root))
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
