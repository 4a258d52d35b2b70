"""kirjuri's screens as the end-to-end cases meet them: the texts they wait
for and the first steps of a session, shared by kirjuri_e2e.py and
faults_e2e.py."""

import os

from harness import Tmux

FORM_MENU = "Valitse vaihtoehdon numero"
PATH = "Viitenumerotiedoston polku ja nimi:"
LINE = "Anna rivi, jolle viite tulostetaan:"
COLUMN = "Viitenumeron sarake...............:"
ACTION = "Valitse toiminta"
RECOVERY = "Anna viitenumero, josta haluat jatkaa"
LEAD = "kirjuri: "  # before each cause told below the last screen


def append(path: str, more: bytes):
    """`more` added to the end of the file `path`, as a writer adds to it."""
    with open(path, "ab") as f:
        f.write(more)


class KirjuriSteps:
    """For a WrappedProgramTest: `kirjuri` is the program's path."""

    kirjuri = ""

    def start(self, printer: str) -> Tmux:
        """kirjuri printing to `printer`, at its form menu."""
        t = self.start_wrapped([self.kirjuri], env={"KIRJURI_PRINTER": printer})
        t.wait_for(FORM_MENU, row=19)
        return t

    def set_up_forms(self, t: Tmux):
        """Form type 1, REFS.TXT, line 30, column 40: at the action menu."""
        self.type(t, "1", PATH, row=12)
        self.type(t, "REFS.TXT", LINE, row=13)
        self.type(t, "30", COLUMN, row=14)
        self.type(t, "40", ACTION, row=19)

    def quit_from_recovery(self, t: Tmux) -> int:
        """From the recovery screen: Esc to the start, Esc to the quit
        question, k; the exit status once kirjuri has ended."""
        t.send_keys("Escape")
        t.wait_for(FORM_MENU, row=19)
        return self.quit_from_start(t, row=19)

    def causes_told(self, t: Tmux) -> list:
        """The causes kirjuri told below its last screen, each whole: a
        cause broken over rows (indented under its first) is joined again."""
        told = []
        for row in self.before_exit_line(t):
            if row.startswith(LEAD):
                told.append(row[len(LEAD):])
            elif told and row.startswith(" " * len(LEAD)) and row.strip():
                told[-1] += " " + row.strip()
        return told

    def write_list(self, refs, name: str = "REFS.TXT"):
        """The list file `name` in the test's directory, of `refs` (bytes)."""
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(b"".join(r + b"\r\n" for r in refs))
        return refs
