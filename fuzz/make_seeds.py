#!/usr/bin/env python3
"""Writes the seed corpora of the screen and program targets into
fuzz/corpus/{screen,laskuri,kirjuri}/, one file per case, in each target's
input format (see the top of fuzz/screen_fuzz.cpp, laskuri_fuzz.cpp and
kirjuri_fuzz.cpp). The program seeds are the answer sequences of the dialogue
tests (tests/laskuri_dialogue_test.cpp, tests/kirjuri_dialogue_test.cpp),
named after their cases, with the header bytes that set up the same list
file, destination or printer fault.

    python3 fuzz/make_seeds.py      (rewrites the seed-* files)
"""
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"

ESC = "\x1b"
PAUSE = "\n"      # the keys after it wait until the program waits
BREAK = "\x1c"    # the keyboard break
INSERT, F1 = "\x00\x52", "\x00\x3b"


def keys(*answers):
    return "".join(answers).encode("cp437")


def write(target, name, data):
    folder = ROOT / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / f"seed-{name}").write_bytes(bytes(data))


def clear_seeds(target):
    folder = ROOT / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob("seed-*"):
        old.unlink()


# ---- laskuri: byte 0 the world of REFS.TXT (+8: colours refused), byte 1
# the size limit (509-byte steps), then keys.
FINE, EXISTING, FULL, MISSING_DIR, DIRECTORY, FIFO, LOOP = range(7)
REFUSES = 8

LASKURI = [
    ("StartShowsFirstPrompt", FINE, 0, []),
    ("EscAtFirstAsksToQuit", FINE, 0, [ESC]),
    ("EnterAtFirstAsksToQuit", FINE, 0, ["\r"]),
    ("WrappedFirstAnswerMovesTheLastPromptDown", FINE, 0, ["1" * 50 + "\r"]),
    ("WrappedLastAnswerMovesTheDestinationDown", FINE, 0, ["1\r", "0" * 60 + "2\r"]),
    ("QuitWithK", FINE, 0, [ESC, "k\r"]),
    ("QuitWithUpperK", FINE, 0, ["\r", "K\r"]),
    ("QuitWithEsc", FINE, 0, [ESC, ESC]),
    ("QuitAnswerEReturnsToStart", FINE, 0, [ESC, "e\r"]),
    ("QuitAnswerKyllaReturnsToStart", FINE, 0, [ESC, "kyllä\r"]),
    ("LastPromptOnNextRow", FINE, 0, ["1000\r"]),
    ("EscAtLastReturnsToStart", FINE, 0, ["1000\r", ESC]),
    ("CountOver32000", FINE, 0, ["1\r", "32001\r"]),
    ("CountOf32000Passes", FINE, 0, ["1\r", "32000\r"]),
    ("TooManyWaitsForEnterOnly", FINE, 0, ["1\r", "32001\r", "ab", ESC, "x\r"]),
    ("LastBelowFirst", FINE, 0, ["5\r", "4\r"]),
    ("LastFarBelowFirstIsNotGreater", FINE, 0, ["1" + "0" * 40 + "\r", "1\r"]),
    ("FirstEqualLastIsOne", FINE, 0, ["7\r", "7\r", "r"]),
    ("BeyondSingleRangeIsRefused", FINE, 0, ["1E39\r", "1E39\r"]),
    ("BeyondConversionRangeIsRefused", FINE, 0, ["1\r", "1E999\r"]),
    ("CountOverflowIsRefused", FINE, 0, ["-3E38\r", "3E38\r"]),
    ("DestinationIgnoresOtherKeys", FINE, 0, ["1\r", "2\r", "1", "\r", INSERT, F1, "x"]),
    ("DestinationEscReturnsToStart", FINE, 0, ["1\r", "2\r", ESC]),
    ("FileNameEscReturnsToStart", FINE, 0, ["1\r", "2\r", "t", ESC]),
    ("SummaryAsTyped", FINE, 0, ["0099\r", "0105\r", "r"]),
    ("SummaryUpperCasesFileName", FINE, 0, ["1\r", "2\r", "T", "räkna.txt\r"]),
    ("FileNameRuudulleIsTheScreen", FINE, 0, ["1\r", "2\r", "t", "ruudulle\r", "k\r"]),
    ("ConfirmOtherAnswerAsksAgain", FINE, 0, ["1\r", "2\r", "r", "x\r", "\r"]),
    ("ConfirmEReturnsToStart", FINE, 0, ["1\r", "2\r", "r", "E\r"]),
    ("TypedEscActsAsEsc", FINE, 0, ["1\r", "2\r", "r", "Esc\r"]),
    ("ScreenRunOfTwo", FINE, 0, ["1000\r", "1001\r", "r", "k\r"]),
    ("ScrnTypedAsFileNameGoesToTheScreen", FINE, 0, ["1000\r", "1000\r", "t", "scrn:\r", "k\r"]),
    ("ScreenRunScrollsThroughRows12To21", FINE, 0, ["1000\r", "1099\r", "r", "k\r"]),
    ("FileRunWritesTheReferenceList", FINE, 0, ["1000\r", "1099\r", "t", "refs.txt\r", "k\r"]),
    ("RunOfOneWritesSevenBytes", FINE, 0, ["1000\r", "1000\r", "t", "one\r", "k\r"]),
    ("LeadingZeros", FINE, 0, ["0099\r", "0105\r", "t", "z\r", "k\r"]),
    ("BaseWithoutDigits", FINE, 0, ["abc\r", "2\r", "t", "abc.txt\r", "k\r"]),
    ("ExactRunAboveTenMillionIsConsecutive", FINE, 0,
     ["12345678901\r", "12345679000\r", "t", "big\r", "k\r"]),
    ("NameWithUmlaut", FINE, 0, ["1000\r", "1000\r", "t", "määrä.txt\r", "k\r"]),
    ("OverwriteK", EXISTING, 0, ["1000\r", "1001\r", "t", "refs.txt\r", "k\r", "k\r"]),
    ("OverwriteAgainThenK", EXISTING, 0,
     ["1000\r", "1001\r", "t", "refs.txt\r", "k\r", "x\r", "\r", "K\r"]),
    ("OverwriteE", EXISTING, 0, ["1000\r", "1001\r", "t", "refs.txt\r", "k\r", "e\r"]),
    ("OverwriteEsc", EXISTING, 0, ["1000\r", "1001\r", "t", "refs.txt\r", "k\r", ESC]),
    ("FileThatCannotBeReadIsAskedAbout", DIRECTORY, 0,
     ["1000\r", "1001\r", "t", "refs.txt\r", "k\r", "k\r"]),
    ("BadNameMissingDirectory", MISSING_DIR, 0,
     ["1000\r", "1099\r", "t", "refs.txt\r", "k\r", "\r", "1000\r", "1000\r", "t", "ok.txt\r", "k\r"]),
    ("BadNameEmptyName", FINE, 0,
     ["1000\r", "1099\r", "t", "\r", "k\r", "\r", "1000\r", "1000\r", "t", "ok.txt\r", "k\r"]),
    ("BadNameFullDisk", FULL, 0,
     ["1000\r", "1099\r", "t", "refs.txt\r", "k\r", "k\r", "\r", "1000\r", "1000\r", "t",
      "ok.txt\r", "k\r"]),
    ("BadNameFifo", FIFO, 0, ["1000\r", "1099\r", "t", "refs.txt\r", "k\r", "k\r", "\r"]),
    ("BadNameLinkToItself", LOOP, 0, ["1000\r", "1099\r", "t", "refs.txt\r", "k\r", "k\r", "\r"]),
    ("DiskFullInTheMiddleOfALine", FINE, 1, ["1000\r", "1099\r", "t", "refs.txt\r", "k\r", "\r"]),
    ("DiskFullAtTheBufferFlush", FINE, 20,
     ["1" + "0" * 40 + "\r", "1" + "0" * 36 + "1999\r", "t", "refs.txt\r", "k\r", "\r"]),
    ("EscAtTheBadNameMessageAlsoReturns", MISSING_DIR, 0, ["1\r", "2\r", "t", "refs.txt\r", "k\r", ESC]),
    ("HighlightColoursWithTheFlagAtOne", FINE, 0, ["1000\r", "1099\r", "r"]),
    ("NoColourCallWhenTheDisplayRefusesColours", FINE | REFUSES, 0,
     ["1000\r", "1001\r", "r", "x\r", "k\r"]),
    ("NoColourCallInAFileRun", FINE | REFUSES, 0, ["1000\r", "1001\r", "t", "c.txt\r", "k\r"]),
    ("KeyboardBreakAtAPrompt", FINE, 0, ["12", BREAK, "x"]),
    ("BreakDuringAScreenRun", FINE, 0, ["1000\r", "1099\r", "r", "k\r", BREAK, "x"]),
]

# ---- kirjuri: byte 0 the list file kind, byte 1 its parameter; byte 2 the
# failing printer call (0: none), byte 3 its failure (24 25 27 57 68 70 by
# index; +STAYS: every later call fails too), byte 4 the bytes of a failing
# write that reach the paper; for a literal list file its bytes; then keys.
GENERATED, LITERAL, NO_FILE, LONG_LINE = range(4)
OUT_OF_PAPER, DEVICE_FAULT, UNAVAILABLE = 2, 1, 4
STAYS = 0x80
SETUP = ["1\r", "refs.txt\r", "30\r", "40\r"]
THREE, FIVE = (GENERATED, 3), (GENERATED, 5)

# name, (kind, parameter), literal bytes, (call, failure, kept), answers; a
# literal list file's parameter is its length.
KIRJURI = [
    ("ThreeFormsWithEnter", THREE, "", None, SETUP + ["t\r", "\r", "\r", "\r"]),
    ("AlignmentPageThenTheRun", THREE, "", None, SETUP + ["\r", "t\r", "\r", "\r", "\r"]),
    ("AlignmentPageTwice", THREE, "", None, SETUP + ["\r", "\r"]),
    ("TOnTheFirstMenuPrintsTheRest", THREE, "", None, SETUP + ["t\r", "T\r"]),
    ("OtherAnswerSkipsTheLine", THREE, "", None, SETUP + ["t\r", "x\r", "\r"]),
    ("EscOnAMenuThenANewRun", THREE, "", None,
     SETUP + ["t\r", "\r", ESC, "1\r", "refs.txt\r", "30\r", "40\r", "t\r", "\r"]),
    ("EmptyFileIsNotFound", (GENERATED, 0), "", None, SETUP + ["t\r"]),
    ("EnterAtTheNotFoundScreen", (GENERATED, 0), "", None, SETUP + ["t\r", "x", ESC, "\r"]),
    ("EmptyLineStillGetsAForm", (LITERAL, None), "10003\r\n\r\n", None, SETUP + ["t\r", "\r", "\r"]),
    ("EscInContinuousMode", FIVE, "", None, SETUP + ["t\r", "T\r", ESC]),
    ("KeysBeforeTheEscAreTakenOnePerForm", FIVE, "", None, SETUP + ["t\r", "T\r", "a", "b", ESC]),
    ("ContinueBehindTheLastGoodFormAfterEsc", FIVE, "", None,
     SETUP + ["t\r", "T\r", ESC, PAUSE, "10003\r", "\r", ESC]),
    ("EnterOnTheRecoveryQuestionAsksAgain", FIVE, "", None, SETUP + ["t\r", "T\r", ESC, PAUSE, "\r"]),
    ("EscOnTheRecoveryQuestion", FIVE, "", None, SETUP + ["t\r", "T\r", ESC, PAUSE, ESC]),
    ("PrinterFailureMidFormThenContinue", FIVE, "", (4, OUT_OF_PAPER, 70),
     SETUP + ["t\r", "T\r", PAUSE, "10016\r", "\r", ESC]),
    ("PrinterFailureShowsTheRecoveryScreen", FIVE, "", (3, OUT_OF_PAPER, 3), SETUP + ["t\r", "T\r"]),
    ("FailureDuringTheAlignmentPage", FIVE, "", (2, OUT_OF_PAPER, 100),
     SETUP + ["\r", "10029\r", "\r"]),
    ("ContinueFromLineTwoOfFive", FIVE, "", None,
     SETUP + ["t\r", "T\r", ESC, PAUSE, "10016\r", "\r", "\r", "\r"]),
    ("ContinueFromTheLastLineIsNotFound", FIVE, "", None, SETUP + ["t\r", "T\r", ESC, PAUSE, "10045\r"]),
    ("ContinueFromAReferenceNotInTheFile", FIVE, "", None,
     SETUP + ["t\r", "T\r", ESC, PAUSE, "99999\r"]),
    ("ContinueMatchesOnlyAnIdenticalLine", (LITERAL, None), "10003 \r\n 10003\r\n10003\r\n10016\r\n",
     None, SETUP + ["t\r", "T\r", ESC, PAUSE, "10003\r", "\r"]),
    ("FormMenu", THREE, "", None, []),
    ("UnknownFormAnswerWritesTheMenuAgain", THREE, "", None, ["5\r", "a\r", "\r"]),
    ("FormAnswer3xIsType3", THREE, "", None, ["3x\r", "refs.txt\r", "24\r"]),
    ("FormAnswer12IsType1", THREE, "", None, ["12\r", "refs.txt\r", "71\r"]),
    ("QuitWithK", THREE, "", None, [ESC, "k\r"]),
    ("QuitKyllaReturnsToTheMenu", THREE, "", None, [ESC, "kyllä\r"]),
    ("MissingFileShowsTheMessage", (NO_FILE, 0), "", None, ["1\r", "nope.txt\r"]),
    ("DirectoryShowsTheMessage", (NO_FILE, 1), "", None, ["1\r", "refs.txt\r", "\r", ESC]),
    ("EmptyPathShowsTheMessageThenAFreshPrompt", THREE, "", None, ["1\r", "\r", "x", ESC, "\r"]),
    ("Line71AndAHalfOfType1", THREE, "", None, ["1\r", "refs.txt\r", "71.5\r"]),
    ("Line72OfType1", THREE, "", None, ["1\r", "refs.txt\r", "72\r"]),
    ("Line23OfType4", THREE, "", None, ["4\r", "refs.txt\r", "23\r"]),
    ("RefusedLineAsksAgain", THREE, "", None, ["1\r", "refs.txt\r", "72\r", ESC]),
    ("Column70AndAHalf", THREE, "", None, ["1\r", "refs.txt\r", "30\r", "70.5\r"]),
    ("ColumnEmpty", THREE, "", None, ["1\r", "refs.txt\r", "30\r", "\r", "\r"]),
    ("ActionMenuOtherAnswersShowItAgain", THREE, "", None,
     ["1\r", "refs.txt\r", "30\r", "40\r", "x\r", "tt\r"]),
    ("OverflowAtTheLinePrompt", THREE, "", None, ["1\r", "refs.txt\r", "1E999\r"]),
    ("SearchLineIsShownBeforeTheFirstMenu", FIVE, "", None, SETUP + ["t\r", "T\r", ESC, "10016\r"]),
    ("FailureWhileTheRecoveryScreenIsShown", THREE, "", (3, DEVICE_FAULT, 0),
     SETUP + ["t\r", "T\r", ESC, PAUSE, "10003\r", "x"]),
    ("LineWithoutAnEndIsPrintedCut", (LONG_LINE, 100), "", None,
     ["4\r", "refs.txt\r", "1\r", "0\r", "t\r", "T\r"]),
    ("CutLineIsNotTheReferenceTheUserTyped", (LONG_LINE, 200), "", None,
     SETUP + ["t\r", "T\r", ESC, PAUSE, "7" * 1024 + "\r"]),
    ("PrinterStaysBrokenThenTheReport", FIVE, "", (3, OUT_OF_PAPER | STAYS, 10),
     SETUP + ["t\r", "T\r", PAUSE, "10003\r", "\r", "x"]),
    ("PrinterCannotBeOpened", THREE, "", (1, UNAVAILABLE | STAYS, 0),
     SETUP + ["\r", PAUSE, "10003\r", ESC, ESC, "k\r"]),
    ("WideColumnAddsAPrinterLine", THREE, "", None,
     ["1\r", "refs.txt\r", "30\r", "62\r", "\r", "t\r", "T\r"]),
]


# ---- screen: operations (see fuzz/screen_fuzz.cpp).
def s8(n):
    return n & 0xFF


def colours(f, b):
    return [0, s8(f), s8(b)]


def viewport(t, b):
    return [1, s8(t), s8(b)]


def move(row=None, col=None):
    which = (1 if row is not None else 0) | (2 if col is not None else 0)
    return [3, which, s8(row or 0), s8(col or 0)]


def text(t, end=False):
    data = t.encode("latin-1")
    return [4 | (8 if end else 0), len(data)] + list(data)


def repeat(n, c, end=False):
    return [5 | (8 if end else 0), n, ord(c)]


CLEAR, SHOW = [2], [6]

# The lettered screen of tests/screen_test.cpp: every row its letter.
LETTERED = viewport(1, 25) + sum((move(r, 1) + text(chr(64 + r)) for r in range(1, 26)), []) \
    + viewport(1, 24)

SCREEN = [
    ("TitleLikeStart", viewport(1, 23) + colours(15, 1) + CLEAR + move(2, 20) + text(" box", True)
     + colours(7, 1) + move(10, 1) + repeat(80, "\xc4", True) + move(12, 10) + SHOW + text("Anna ")),
    ("FullRowStaysPending", repeat(80, "x")),
    ("FullRowThenLineEnd", repeat(80, "x", True)),
    ("ExactFitFromColumn71", move(1, 71) + repeat(10, "x")),
    ("OneTooManyFromColumn71", move(1, 71) + repeat(11, "x")),
    ("ColumnOneNeverEndsTheLineFirst", repeat(100, "x")),
    ("ControlCodesCountForTheFit", move(1, 78) + text("a\r\rb")),
    ("PendingThenText", repeat(80, "x") + text("abc")),
    ("ScrollInRows12To21", viewport(12, 21) + sum((text("line", True) for _ in range(12)), [])),
    ("ClearUnderRows1To23", LETTERED + viewport(1, 23) + CLEAR),
    ("RowTwentyFiveBelowTheViewport", viewport(12, 21) + move(25, 78) + text("abcdef\r\x1e\x1f", True)),
    ("CodesOnALetteredScreen", LETTERED + viewport(12, 21) + move(15, 30)
     + text("\a\n\r\v\f\x1c\x1d\x1e\x1f\t\t")),
    ("RefusedOperations", colours(32, 0) + colours(0, 16) + colours(-1, 0) + viewport(0, 5)
     + viewport(6, 5) + viewport(1, 26) + viewport(12, 21) + move(11, None) + move(None, 81)
     + move(None, 0) + move(25, 80)),
    ("BlinkingColours", colours(30, 1) + text("a") + colours(12, 9) + text("b", True)),
]


def main():
    for target in ("laskuri", "kirjuri", "screen"):
        clear_seeds(target)
    for name, world, limit, answers in LASKURI:
        write("laskuri", name, [world, limit] + list(keys(*answers)))
    for name, (kind, parameter), literal, fault, answers in KIRJURI:
        call, failure, kept = fault or (0, 0, 0)
        literal = literal.encode("cp437")
        if parameter is None:
            parameter = len(literal)
        write("kirjuri", name, [kind, parameter, call, failure, kept] + list(literal)
              + list(keys(*answers)))
    for name, ops in SCREEN:
        write("screen", name, ops)


if __name__ == "__main__":
    main()
