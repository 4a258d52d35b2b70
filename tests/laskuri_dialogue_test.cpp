// laskuri's dialogue on the scripted console: each case is a sequence of
// answers and the screen it leads to (the program ended, or waiting at the
// next question when the script runs out).
#include <gtest/gtest.h>
#include <filesystem>

#include "laskuri/dialogue.h"
#include "kit/payments/reference.h"
#include "kit/model/cp437.h"
#include "kit/model/keys.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace keys = kit::keys;

namespace {

using Laskuri = testing_support::ProgramRun<laskuri::Dialogue>;
using LaskuriTest = testing_support::TempDirTest;
using testing_support::Outcome;

// Esc acts as soon as it is pressed, so the scripts send it without the \r that ends a typed
// answer.
const std::string kEsc = "\x1b";
const std::string kBs = "\b";

// ---- The screens of the questions --------------------------------------

struct ScreenCase {
  // Becomes the end of the test's name through the lambda given to the suite. googletest wants
  // these names unique within the suite and made of letters, digits and underscores.
  const char* name;
  // Keys in the order they are pressed. The destination question takes a single key, so its "r" or
  // "t" stands without \r; an Enter added there would go to the question that follows.
  std::vector<std::string> answers;
  Outcome outcome;
  // Rows and columns count from 1. The text runs to the end of the row with trailing blanks
  // dropped, so {12, 10, kFirst} also says that no answer stands behind the prompt, and "" at
  // column 1 that the whole row is blank.
  std::vector<std::tuple<int, int, std::string>> expect;  // row, column, text from there
};

// WithParamInterface adds just the parameter. TestWithParam would bring a second testing::Test
// base beside the one LaskuriTest already has.
class DialogueScreens : public LaskuriTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(DialogueScreens, AnswersLeadToTheScreen) {
  const ScreenCase& c = GetParam();
  Laskuri l;
  // The whole script is queued before the dialogue starts. Nothing is typed in reaction to the
  // screen, so a question too many or too few shifts the answers that follow.
  for (const auto& a : c.answers) l.answer({a});
  // EXPECT rather than ASSERT: with a wrong outcome the rows below are still compared, and they
  // tell where the dialogue stood.
  EXPECT_EQ(l.go(), c.outcome);
  for (const auto& [row, col, text] : c.expect)
    EXPECT_EQ(l.text(row, col), text) << "row " << row << " column " << col;
  // Without this a case could pass with the right screen reached too early, for example when a
  // message meant to ignore a key had already returned and the rest of the script was never read.
  EXPECT_TRUE(l.keys.empty()) << "keys left over";
}

// Both number prompts are 31 characters long, counting ä as one, and start at column 10. They end
// at column 40, a blank follows, and the answer has columns 42 to 80, 39 in all. Of fifty 1s, 39
// fit and 11 go on to row 13, which pushes the next prompt to row 14. Of sixty zeros and a 2, 21
// zeros and the 2 wrap.
const std::string kFirst = "Anna ensimmäinen viitenumero..:";
const std::string kLast = "Anna viimeinen viitenumero....:";
const std::string kDest = "Tulostus Ruudulle/Tiedostoon..:";
const std::string kQuit = "Lopetetaanko (k/e) ?";
const std::string kTooMany = "Lukumäärä ei saa olla suurempi kuin 32000. Paina Enter";
const std::string kNotGreater = "Viimeisen tulee olla suurempi. Paina Enter";

// A count takes in both ends: 1 to 32000 is 32000 and passes, 7 to 7 is one. Order is judged
// before size: a 1 with forty zeros followed by 1 is told as not greater, while 1E39 to 1E39 is
// refused as too many. The two messages wait differently. The one for too many passes over "ab",
// Esc and x until Enter; had Esc returned, the x would stand at the first prompt. The one for a
// last number below the first also returns on Esc.
INSTANTIATE_TEST_SUITE_P(
    Transitions, DialogueScreens,
    ::testing::Values(
        ScreenCase{"StartShowsFirstPrompt", {}, Outcome::kWaiting,
                   {{12, 1, "         " + kFirst}, {5, 21, "│   - viitteen generointi -    │"}}},
        ScreenCase{"EscAtFirstAsksToQuit", {kEsc}, Outcome::kWaiting,
                   {{12, 1, "                   " + kQuit}}},
        ScreenCase{"EnterAtFirstAsksToQuit", {"\r"}, Outcome::kWaiting,
                   {{12, 1, "                   " + kQuit}}},
        ScreenCase{"WrappedFirstAnswerMovesTheLastPromptDown",
                   {std::string(50, '1') + "\r"}, Outcome::kWaiting,
                   {{13, 1, std::string(11, '1')}, {14, 10, kLast}}},
        ScreenCase{"WrappedLastAnswerMovesTheDestinationDown",
                   {"1\r", std::string(60, '0') + "2\r"}, Outcome::kWaiting,
                   {{14, 1, std::string(21, '0') + "2"}, {15, 10, kDest}}},
        ScreenCase{"QuitWithK", {kEsc, "k\r"}, Outcome::kEnded, {{12, 1, ""}, {2, 1, ""}}},
        ScreenCase{"QuitWithUpperK", {"\r", "K\r"}, Outcome::kEnded, {{12, 1, ""}}},
        ScreenCase{"QuitWithEsc", {kEsc, kEsc}, Outcome::kEnded, {{12, 1, ""}}},
        ScreenCase{"QuitAnswerEReturnsToStart", {kEsc, "e\r"}, Outcome::kWaiting,
                   {{12, 10, kFirst}}},
        ScreenCase{"QuitAnswerKyllaReturnsToStart", {kEsc, "kyllä\r"}, Outcome::kWaiting,
                   {{12, 10, kFirst}}},
        ScreenCase{"QuitEnterReturnsToStart", {kEsc, "\r"}, Outcome::kWaiting,
                   {{12, 10, kFirst}}},
        ScreenCase{"LastPromptOnNextRow", {"1000\r"}, Outcome::kWaiting,
                   {{12, 10, kFirst + " 1000"}, {13, 10, kLast}}},
        ScreenCase{"EscAtLastReturnsToStart", {"1000\r", kEsc}, Outcome::kWaiting,
                   {{12, 10, kFirst}, {13, 1, ""}}},
        ScreenCase{"EnterAtLastReturnsToStart", {"1000\r", "\r"}, Outcome::kWaiting,
                   {{12, 10, kFirst}, {13, 1, ""}}},
        ScreenCase{"CountOver32000", {"1\r", "32001\r"}, Outcome::kWaiting,
                   {{14, 1, "         " + kTooMany}, {2, 1, ""}, {12, 1, ""}}},
        ScreenCase{"CountOf32000Passes", {"1\r", "32000\r"}, Outcome::kWaiting,
                   {{14, 10, kDest}}},
        ScreenCase{"TooManyWaitsForEnterOnly", {"1\r", "32001\r", "ab", kEsc, "x\r"},
                   Outcome::kWaiting, {{12, 10, kFirst}}},
        ScreenCase{"LastBelowFirst", {"5\r", "4\r"}, Outcome::kWaiting,
                   {{14, 1, "                   " + kNotGreater}, {12, 1, ""}}},
        ScreenCase{"LastFarBelowFirstIsNotGreater",
                   {"1" + std::string(40, '0') + "\r", "1\r"}, Outcome::kWaiting,
                   {{14, 20, kNotGreater}}},
        ScreenCase{"LastBelowFirstEscReturns", {"5\r", "4\r", kEsc}, Outcome::kWaiting,
                   {{12, 10, kFirst}}},
        ScreenCase{"FirstEqualLastIsOne", {"7\r", "7\r", "r"}, Outcome::kWaiting,
                   {{5, 20, "Viitteiden määrä kpl.: 1"}}},
        ScreenCase{"BeyondSingleRangeIsRefused", {"1E39\r", "1E39\r"}, Outcome::kWaiting,
                   {{14, 10, kTooMany}}},
        ScreenCase{"BeyondConversionRangeIsRefused", {"1\r", "1E999\r"}, Outcome::kWaiting,
                   {{14, 10, kTooMany}}},
        ScreenCase{"CountOverflowIsRefused", {"-3E38\r", "3E38\r"}, Outcome::kWaiting,
                   {{14, 10, kTooMany}}},
        ScreenCase{"DestinationIgnoresOtherKeys",
                   {"1\r", "2\r", "1", "\r", keys::extended(keys::kInsert),
                    keys::extended(keys::kF1), "x"},
                   Outcome::kWaiting, {{14, 10, kDest}, {15, 1, ""}}},
        ScreenCase{"DestinationEscReturnsToStart", {"1\r", "2\r", kEsc}, Outcome::kWaiting,
                   {{12, 10, kFirst}, {14, 1, ""}}},
        ScreenCase{"DestinationTAsksForFileName", {"1\r", "2\r", "t"}, Outcome::kWaiting,
                   {{14, 10, kDest + " T"}, {15, 1, ""},
                    {16, 10, "Anna tiedoston nimi...........:"}}},
        ScreenCase{"FileNameEscReturnsToStart", {"1\r", "2\r", "t", kEsc}, Outcome::kWaiting,
                   {{12, 10, kFirst}, {16, 1, ""}}},
        ScreenCase{"SummaryAsTyped", {"0099\r", "0105\r", "r"}, Outcome::kWaiting,
                   {{3, 20, "Alkunumero...........: 0099"},
                    {4, 20, "Loppunumero..........: 0105"},
                    {5, 20, "Viitteiden määrä kpl.: 7"},
                    {6, 20, "Tulostus.............: RUUDULLE"},
                    {8, 25, "Ok ? (k/e)"},
                    {12, 1, ""}, {1, 1, ""}}},
        ScreenCase{"SummaryUpperCasesFileName", {"1\r", "2\r", "T", "räkna.txt\r"},
                   Outcome::kWaiting, {{6, 20, "Tulostus.............: RäKNA.TXT"}}},
        ScreenCase{"FileNameRuudulleIsTheScreen", {"1\r", "2\r", "t", "ruudulle\r"},
                   Outcome::kWaiting, {{6, 20, "Tulostus.............: RUUDULLE"}}},
        ScreenCase{"ConfirmOtherAnswerAsksAgain", {"1\r", "2\r", "r", "x\r", "\r"},
                   Outcome::kWaiting, {{8, 25, "Ok ? (k/e) x"}}},
        ScreenCase{"ConfirmEReturnsToStart", {"1\r", "2\r", "r", "E\r"}, Outcome::kWaiting,
                   {{12, 10, kFirst}}},
        ScreenCase{"ConfirmEscReturnsToStart", {"1\r", "2\r", "r", kEsc}, Outcome::kWaiting,
                   {{12, 10, kFirst}}},
        ScreenCase{"TypedEscActsAsEsc", {"1\r", "2\r", "r", "Esc\r"}, Outcome::kWaiting,
                   {{12, 10, kFirst}}},
        ScreenCase{"ScreenRunOfTwo", {"1000\r", "1001\r", "r", "k\r"}, Outcome::kEnded,
                   {{12, 1, "                   10003"}, {13, 1, "                   10016"},
                    {14, 1, ""}}},
        ScreenCase{"ScrnTypedAsFileNameGoesToTheScreen", {"1000\r", "1000\r", "t", "scrn:\r", "k\r"},
                   Outcome::kEnded,
                   {{14, 10, "Tulostan viitenumerot tiedostoon. Hetkinen..                   10003"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Screen runs -----------------------------------------------------------

TEST_F(LaskuriTest, ScreenRunScrollsThroughRows12To21AndEndsAtOnce) {
  Laskuri l;
  // 1000 to 1099 is a hundred references for the ten rows 12 to 21, so most of them scroll away.
  l.answer({"1000\r", "1099\r", "r", "k\r"});
  ASSERT_EQ(l.go(), Outcome::kEnded);
  // row_text gives one code page 437 byte a column, 0xC4 being the horizontal line, while text()
  // is compared with UTF-8. The rules on rows 10 and 22 enclose the scrolled rows and must come
  // through the run unmoved.
  const std::string rule(80, '\xC4');
  EXPECT_EQ(l.screen().row_text(10), rule);
  EXPECT_EQ(l.screen().row_text(22), rule);
  // The last nine references on rows 12 to 20, row 21 empty with the cursor.
  for (int i = 0; i < 9; ++i) {
    // i = 0 expects 1091 on row 12 and i = 8 expects 1099 on row 20. The line end after 1099 has
    // scrolled once more, which is why a tenth reference is not on the screen.
    std::string ref = std::to_string(1091 + i);
    EXPECT_EQ(l.text(12 + i), std::string(19, ' ') + kit::reference_of(ref));
  }
  EXPECT_EQ(l.text(21), "");
  EXPECT_EQ(l.screen().cursor_row(), 21);
  EXPECT_EQ(l.screen().cursor_column(), 1);
  // The summary stands above the upper rule and is not scrolled with the references.
  EXPECT_EQ(l.text(3, 20), "Alkunumero...........: 1000");
  EXPECT_EQ(l.text(8, 25), "Ok ? (k/e) k");
  // Written out as a literal, so that the check digit of 1099 does not rest on reference_of alone:
  // 9*7 + 9*3 + 0*1 + 1*7 = 97, and 3 more make 100.
  EXPECT_EQ(l.text(20), std::string(19, ' ') + "10993");
}

// ---- File runs -------------------------------------------------------------

std::string expected_file(int first, int last) {
  std::string out;
  for (int b = first; b <= last; ++b) out += kit::reference_of(std::to_string(b)) + "\r\n";
  return out;
}

TEST_F(LaskuriTest, FileRunWritesTheReferenceListAndNamesItOnTheLastScreen) {
  Laskuri l;
  l.answer({"1000\r", "1099\r", "t", "refs.txt\r", "k\r"});
  ASSERT_EQ(l.go(), Outcome::kEnded);
  // The name was typed in lower case and the new file is created in upper case.
  const std::string data = bytes("REFS.TXT");
  // Four digits, the check digit, CR and LF make 7 bytes a line, and 100 lines make 700. The last
  // line therefore starts at byte 693.
  EXPECT_EQ(data.size(), 700u);
  // Literal lines come before the comparison with expected_file, which uses reference_of itself
  // and could not show an error there. For 1001 the sum is 1*7 + 0*3 + 0*1 + 1*7 = 14, and 6 more
  // reach 20: 10016.
  EXPECT_EQ(data.substr(0, 14), "10003\r\n10016\r\n");
  EXPECT_EQ(data.substr(693), "10993\r\n");
  EXPECT_EQ(data, expected_file(1000, 1099));
  // Holds on a file system that tells upper from lower case; elsewhere the two names would be one
  // file.
  EXPECT_FALSE(fs::exists("refs.txt"));
  EXPECT_EQ(l.text(6, 20), "Tulostus.............: REFS.TXT");
  EXPECT_EQ(l.text(14, 10), "Tulostan viitenumerot tiedostoon. Hetkinen..");
  EXPECT_EQ(l.text(16), "         Voit tulostaa tiedoston REFS.TXT");
  EXPECT_EQ(l.text(17), "         viitesiirtolomakkeelle ohjelmalla KIRJURI");
  EXPECT_EQ(l.screen().view_top(), 1);
  EXPECT_EQ(l.screen().view_bottom(), 23);
}

// Notes, at every present, whether row 14 shows the file run's message and
// how many bytes the destination file held then (-1: not there yet).
class FileWatchingPresenter : public kit::Presenter {
 public:
  explicit FileWatchingPresenter(fs::path file) : file_(std::move(file)) {}
  void present(const kit::Screen& screen) override {
    // The row must hold the message and nothing after it. Screens before the message leave no
    // entry, so the first entry belongs to the first screen that shows it.
    if (testing_support::trimmed_row(screen, 14, 10) != "Tulostan viitenumerot tiedostoon. Hetkinen..") return;
    // With an error_code file_size does not throw when the file is missing. That case is kept
    // apart as -1, because 0 means a file that exists and is still empty.
    std::error_code ec;
    const auto size = fs::file_size(file_, ec);
    sizes.push_back(ec ? -1 : static_cast<long long>(size));
  }
  // One entry for each presented screen with the message, in the order presented.
  std::vector<long long> sizes;

 private:
  fs::path file_;
};

TEST_F(LaskuriTest, FileRunShowsItsMessageWhileTheFileIsWritten) {
  // Put together by hand because the test brings a presenter of its own. Each object is handed to
  // later ones, so the order of declaration matters: the dialogue goes first on destruction and
  // the break flag last.
  kit::BreakFlag brk;
  // Within this body the name hides the namespace alias keys.
  testing_support::ScriptedKeys keys{&brk};
  FileWatchingPresenter presenter(dir() / "REFS.TXT");
  kit::Console console(keys, presenter, brk);
  kit::FailureCauses causes;
  laskuri::Dialogue dialogue(console, causes);
  // The t is followed directly by the file name, as the destination question takes no Enter.
  keys.type("1000\r1099\rtrefs.txt\rk\r");
  // run() leaves by throwing ProgramEnd even when the run went well, so the exception is the
  // normal end here.
  EXPECT_THROW(dialogue.run(), kit::ProgramEnd);
  // The message was on a presented screen before the run had filled the file.
  ASSERT_FALSE(presenter.sizes.empty());
  // The first entry is the one that counts. The message still stands on row 14 of the last screen,
  // when the file is complete, so later entries may well be 700. A -1 passes too: the message then
  // came before the file.
  EXPECT_LT(presenter.sizes.front(), 700);
  EXPECT_EQ(fs::file_size("REFS.TXT"), 700u);
}

struct FileBytesCase {
  const char* name;
  // file_name is what is typed and file the name looked for afterwards, which differs in case:
  // "one" is typed and "ONE" is found.
  std::string first, last, file_name, file, bytes;
};

class FileBytes : public LaskuriTest, public ::testing::WithParamInterface<FileBytesCase> {};

TEST_P(FileBytes, RunWritesExactlyTheseBytes) {
  const FileBytesCase& c = GetParam();
  Laskuri l;
  l.answer({c.first + "\r", c.last + "\r", "t", c.file_name + "\r", "k\r"});
  ASSERT_EQ(l.go(), Outcome::kEnded);
  // The whole content is compared, so a byte too many at the end, such as a character 26, would
  // fail as well.
  EXPECT_EQ(bytes(c.file), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FileBytes,
    ::testing::Values(
        FileBytesCase{"RunOfOneWritesSevenBytes", "1000", "1000", "one", "ONE", "10003\r\n"},
        // Leading zeros survive only in the first line.
        FileBytesCase{"LeadingZeros", "0099", "0105", "z", "Z",
                      "00990\r\n1009\r\n1012\r\n1025\r\n1038\r\n1041\r\n1054\r\n"},
        // A base without digits counts as zero.
        FileBytesCase{"BaseWithoutDigits", "abc", "2", "abc.txt", "ABC.TXT",
                      "abc0\r\n13\r\n26\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaskuriTest, ExactRunAboveTenMillionIsConsecutive) {
  Laskuri l;
  // 12345679000 - 12345678901 + 1 = 100. A 32-bit float has steps of 1024 at this size and could
  // not tell these bases apart, so the run must keep them in something more exact.
  l.answer({"12345678901\r", "12345679000\r", "t", "big\r", "k\r"});
  ASSERT_EQ(l.go(), Outcome::kEnded);
  const std::string data = bytes("BIG");
  EXPECT_EQ(l.text(5, 20), "Viitteiden määrä kpl.: 100");
  EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 100);
  const std::string first = kit::reference_of("12345678901") + "\r\n";
  const std::string last = kit::reference_of("12345679000") + "\r\n";
  EXPECT_EQ(data.substr(0, first.size()), first);
  EXPECT_EQ(data.substr(data.size() - last.size()), last);
  // All the bases have eleven digits, so the lines are equally long: 12 digits with CR LF is 14
  // bytes, 1400 in all. With the count of line ends this rules out a base written in a rounded or
  // exponent form.
  EXPECT_EQ(data.size(), 100u * first.size());
}

TEST_F(LaskuriTest, FoldersOnTheWayAreFoundIgnoringCase) {
  fs::create_directory("sub");
  Laskuri l;
  l.answer({"1000\r", "1001\r", "t", "sub/refs.txt\r", "k\r"});
  ASSERT_EQ(l.go(), Outcome::kEnded);
  // The folder that exists keeps its own case on disk, while the new file gets the upper-case
  // name. The last screen shows the name as upper-cased, folder included.
  EXPECT_EQ(bytes("sub/REFS.TXT"), "10003\r\n10016\r\n");
  EXPECT_EQ(l.text(16), "         Voit tulostaa tiedoston SUB/REFS.TXT");
}

TEST_F(LaskuriTest, NameWithUmlautIsCreatedInUtf8) {
  Laskuri l;
  l.answer({"1000\r", "1000\r", "t", "määrä.txt\r", "k\r"});
  ASSERT_EQ(l.go(), Outcome::kEnded);
  // Upper-casing changes the letters a to z and leaves ä as typed, in the file name as on the
  // summary.
  EXPECT_EQ(bytes("MääRä.TXT"), "10003\r\n");
}

struct OverwriteCase {
  const char* name;
  std::vector<std::string> answers;  // to the overwrite question
  // True when the old content must have given way to the two references; false when it must be
  // untouched.
  bool replaced;
  Outcome outcome;
};

class Overwrite : public LaskuriTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(Overwrite, ExistingFileIsAskedAboutFirst) {
  const OverwriteCase& c = GetParam();
  // The old content is not a multiple of a line's length and has no reference in it, so a partly
  // overwritten or appended file cannot look like either expected result.
  put("refs.txt", "old\r\ncontent");
  Laskuri l;
  // The k here answers "Ok ?" on the summary. The answers to the overwrite question are queued
  // after it.
  l.answer({"1000\r", "1001\r", "t", "refs.txt\r", "k\r"});
  for (const auto& a : c.answers) l.answer({a});
  EXPECT_EQ(l.go(), c.outcome);
  if (c.replaced) {
    EXPECT_EQ(bytes("refs.txt"), "10003\r\n10016\r\n");
    EXPECT_EQ(l.text(16), "         Voit tulostaa tiedoston REFS.TXT");
  } else {
    EXPECT_EQ(bytes("refs.txt"), "old\r\ncontent");
  }
  // The typed name becomes REFS.TXT but must find refs.txt ignoring case. Either way no second
  // file may appear beside it: a replaced file keeps its own name.
  EXPECT_FALSE(fs::exists("REFS.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Overwrite,
    ::testing::Values(OverwriteCase{"K", {"k\r"}, true, Outcome::kEnded},
                      OverwriteCase{"AgainThenK", {"x\r", "\r", "K\r"}, true, Outcome::kEnded},
                      OverwriteCase{"E", {"e\r"}, false, Outcome::kWaiting},
                      OverwriteCase{"UpperE", {"E\r"}, false, Outcome::kWaiting},
                      OverwriteCase{"Esc", {kEsc}, false, Outcome::kWaiting}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaskuriTest, OverwriteQuestionStandsOnRow16AndAsksAgainInPlace) {
  put("REFS.TXT", "x\r\n");
  Laskuri l;
  // Of the last three answers k confirms the summary, x is no answer to the overwrite question,
  // and e declines it.
  l.answer({"1000\r", "1001\r", "t", "refs.txt\r", "k\r", "x\r", "e\r"});
  EXPECT_EQ(l.go(), Outcome::kWaiting);
  EXPECT_NE(l.shown(16, "         Tiedosto on olemassa. Jatketaanko (k/e) ?"), nullptr);
  // The x still stands behind the question when it is asked again: the same row is used and the
  // old answer is not blanked first.
  EXPECT_NE(l.shown(16, "         Tiedosto on olemassa. Jatketaanko (k/e) ? x"), nullptr);
  EXPECT_EQ(l.text(12, 10), kFirst);
  EXPECT_EQ(bytes("REFS.TXT"), "x\r\n");
}

TEST_F(LaskuriTest, OverwriteKBlanksTheQuestionBeforeTheLastScreen) {
  put("REFS.TXT", "x\r\n");
  Laskuri l;
  l.answer({"1000\r", "1001\r", "t", "refs.txt\r", "k\r", "k\r"});
  ASSERT_EQ(l.go(), Outcome::kEnded);
  // The question and the closing text share row 16. The question with its answer takes 43 columns
  // from column 10 and the new text 32, so without blanking the end of the question would show
  // behind the name.
  EXPECT_EQ(l.text(16), "         Voit tulostaa tiedoston REFS.TXT");
}

// A link to nothing cannot be read, yet it is there: a new file is never
// made through it unasked. After k it is followed, as the shell's > would.
TEST_F(LaskuriTest, LinkToNothingIsAFileThatExists) {
  fs::create_directory("elsewhere");
  fs::create_symlink("elsewhere/newfile.txt", "DANGLE.TXT");
  // The refusal has to come first. Once k has made the target, the link leads to a real file and
  // the test would no longer be about a link to nothing.
  for (const bool yes : {false, true}) {
    Laskuri l;
    l.answer({"1000\r", "1001\r", "t", "dangle.txt\r", "k\r", yes ? "k\r" : "e\r"});
    EXPECT_EQ(l.go(), yes ? Outcome::kEnded : Outcome::kWaiting);
    EXPECT_NE(l.shown(16, "         Tiedosto on olemassa. Jatketaanko (k/e) ?"), nullptr);
    // fs::exists follows the link's target path here, so it tells whether a file was made at the
    // far end, not whether the link is there.
    EXPECT_EQ(fs::exists("elsewhere/newfile.txt"), yes);
  }
  EXPECT_EQ(bytes("elsewhere/newfile.txt"), "10003\r\n10016\r\n");
}

TEST_F(LaskuriTest, FileThatCannotBeReadIsAskedAboutNotReplaced) {
  // A directory in the way cannot be opened for reading; it still exists.
  fs::create_directory("REFS.TXT");
  Laskuri l;
  // The first k confirms the summary, the second agrees to overwrite. The name is then refused at
  // opening for writing, because a directory cannot be opened so.
  l.answer({"1000\r", "1001\r", "t", "refs.txt\r", "k\r", "k\r"});
  EXPECT_EQ(l.go(), Outcome::kWaiting);
  EXPECT_NE(l.shown(16, "         Tiedosto on olemassa. Jatketaanko (k/e) ?"), nullptr);
  EXPECT_EQ(l.text(12), "                   Virheellinen tiedostonimi. Paina Enter");
  EXPECT_TRUE(fs::is_directory("REFS.TXT"));
}

struct BadNameCase {
  const char* name;
  std::string file_name;
  // Empty when the name fails before there is anything to overwrite. A wrong number of answers
  // here would shift the keys of the second run.
  std::vector<std::string> overwrite;  // answers to an overwrite question on the way
  std::vector<std::string> causes;     // told below the last screen at the end
};

class BadName : public LaskuriTest, public ::testing::WithParamInterface<BadNameCase> {};

TEST_P(BadName, ShowsTheMessageAndGoesBackToTheStartPoint) {
  Laskuri l;
  l.answer({"1000\r", "1099\r", "t", GetParam().file_name + "\r", "k\r"});
  for (const auto& a : GetParam().overwrite) l.answer({a});
  // Enter at the message: the start point; a second run can open file number 1 again.
  l.answer({"\r", "1000\r", "1000\r", "t", "ok.txt\r", "k\r"});
  ASSERT_EQ(l.go(), Outcome::kEnded);
  // Looked up among the screens shown on the way, since the second run has replaced this one by
  // the time go() returns.
  const kit::Screen* message = l.shown(12, "                   Virheellinen tiedostonimi. Paina Enter");
  ASSERT_NE(message, nullptr);
  // The questions on rows 12 to 14 and the file name on row 16 must be gone, while the summary and
  // both rules stay.
  for (int row = 13; row <= 21; ++row) {
    EXPECT_EQ(message->row_text(row), std::string(80, ' ')) << row;
  }
  EXPECT_EQ(message->row_text(3).substr(19, 11), "Alkunumero.");
  EXPECT_EQ(message->row_text(10), std::string(80, '\xC4'));
  EXPECT_EQ(message->row_text(22), std::string(80, '\xC4'));
  EXPECT_EQ(message->cursor_row(), 12);
  // The message starts at column 20 and is 38 characters long, so it ends at column 57. A blank
  // follows and the cursor waits at column 59.
  EXPECT_EQ(message->cursor_column(), 59);
  EXPECT_EQ(bytes("OK.TXT"), "10003\r\n");
  // The good second run adds no cause of its own and does not drop the one from the first.
  EXPECT_EQ(l.causes.lines(), GetParam().causes);
}

// The names fail at different points. NOPE does not exist, so the file cannot be made; an empty
// name is refused with no cause to tell; /dev/full opens but refuses the bytes, so the failure
// shows up in writing.
INSTANTIATE_TEST_SUITE_P(
    Names, BadName,
    ::testing::Values(BadNameCase{"MissingDirectory", "nope/refs.txt", {},
                                  {"file NOPE/REFS.TXT: No such file or directory"}},
                      BadNameCase{"EmptyName", "", {}, {}},
                      // /DEV/FULL is found ignoring case; it exists, so it is asked about.
                      BadNameCase{"FullDisk", "/dev/full", {"k\r"},
                                  {"file /DEV/FULL: No space left on device"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaskuriTest, EscAtTheBadNameMessageAlsoReturns) {
  Laskuri l;
  l.answer({"1\r", "2\r", "t", "no/such\r", "k\r", kEsc});
  ASSERT_EQ(l.go(), Outcome::kWaiting);
  EXPECT_EQ(l.text(12, 10), kFirst);
}

// ---- Colours ---------------------------------------------------------------

TEST_F(LaskuriTest, HighlightColoursWithTheFlagAtOne) {
  Laskuri l;
  l.answer({"1000\r", "1099\r", "r"});
  ASSERT_EQ(l.go(), Outcome::kWaiting);
  const kit::Screen& s = l.screen();
  auto fg = [&](int r, int c) { return static_cast<int>(s.at(r, c).fg); };
  EXPECT_EQ(fg(3, 20), 7);    // label
  EXPECT_EQ(fg(3, 43), 14);   // value
  EXPECT_EQ(fg(6, 43), 14);
  EXPECT_EQ(fg(8, 25), 12);   // confirmation
  // Column 43 is where the values start: 22 columns of label from column 20, then a blank. Row 7
  // has no text and is checked too, so the background must cover the block and not just its
  // letters.
  for (int r = 3; r <= 8; ++r) EXPECT_EQ(s.at(r, 43).bg, 1);
  Laskuri d;
  d.answer({"1000\r", "1099\r"});
  ASSERT_EQ(d.go(), Outcome::kWaiting);
  const kit::Screen& q = d.screen();
  // The destination prompt starts at column 10; "Tulostus " puts the R at column 19 and
  // "Ruudulle/" the T at 28. The two keys the question takes are the bright letters, their
  // neighbours are not.
  EXPECT_EQ(q.at(14, 19).fg, 15);  // R
  EXPECT_EQ(q.at(14, 20).fg, 7);
  EXPECT_EQ(q.at(14, 28).fg, 15);  // T
  EXPECT_EQ(q.at(14, 10).fg, 7);
}

TEST_F(LaskuriTest, NoColourCallAtAllWhenTheDisplayRefusesColours) {
  // A refusing console fails every colour request with no handler armed, so
  // a single colour call after the detection would end the program.
  Laskuri l;
  l.console.set_refuses_colours(true);
  // The x makes the confirmation come a second time, so that asking again is covered without
  // colours too.
  l.answer({"1000\r", "1001\r", "r", "x\r", "k\r"});
  ASSERT_EQ(l.go(), Outcome::kEnded);
  EXPECT_EQ(l.dialogue.state().colour_flag, 0);
  EXPECT_EQ(l.text(12), "                   10003");
  EXPECT_EQ(l.screen().at(3, 43).fg, 7);
  EXPECT_EQ(l.screen().at(3, 43).bg, 0);
  // A file run draws other screens than a screen run, so it needs its own pass with colours
  // refused.
  Laskuri f;
  f.console.set_refuses_colours(true);
  f.answer({"1000\r", "1001\r", "t", "c.txt\r", "k\r"});
  ASSERT_EQ(f.go(), Outcome::kEnded);
  EXPECT_EQ(bytes("C.TXT"), "10003\r\n10016\r\n");
}

// ---- Break -----------------------------------------------------------------

TEST_F(LaskuriTest, KeyboardBreakAtAPromptShowsBreakAndWaitsForAKey) {
  Laskuri l;
  // No Enter: the break comes in the middle of the answer, and "*Break*" must follow the 12
  // directly. The x is the key that the closing text waits for.
  l.answer({"12"});
  l.keys.keyboard_break();
  l.answer({"x"});
  ASSERT_EQ(l.go(), Outcome::kEnded);
  EXPECT_EQ(l.text(12, 10), kFirst + " 12*Break*");
  EXPECT_EQ(l.text(13), "Hit any key to return to system");
  EXPECT_TRUE(l.keys.empty());
}

TEST_F(LaskuriTest, BreakDuringAScreenRunStopsItBetweenLines) {
  Laskuri r;
  // The break is raised once the second reference is on the screen, so rows 12 and 13 are filled
  // and "*Break*" takes row 14 where the third would have come.
  r.break_when_shown("10016");
  r.keys.type("1000\r1099\rrk\r").type("x");
  ASSERT_EQ(r.go(), Outcome::kEnded);
  const kit::Screen& s = r.console.screen();
  EXPECT_EQ(s.row_text(12).substr(19, 5), "10003");
  EXPECT_EQ(s.row_text(13).substr(19, 5), "10016");
  EXPECT_EQ(s.row_text(14).substr(0, 7), "*Break*");
  EXPECT_EQ(s.row_text(15).substr(0, 31), "Hit any key to return to system");
  EXPECT_TRUE(r.keys.empty());  // the key wait of the closing steps took the x
}

TEST_F(LaskuriTest, BreakDuringAFileRunEndsItAndKeepsTheFile) {
  Laskuri r;
  r.break_when_shown("Tulostan viitenumerot");
  r.keys.type("1000\r1099\rtrefs.txt\rk\r").type("x");
  ASSERT_EQ(r.go(), Outcome::kEnded);
  // The run was stopped before its first line: what was written stays, the
  // rest never comes.
  ASSERT_TRUE(fs::exists("REFS.TXT"));
  // Less than the full 700 bytes and possibly none: the test fixes that the file stays and is
  // incomplete, not how much of it was written.
  EXPECT_LT(fs::file_size("REFS.TXT"), 700u);
  EXPECT_NE(r.console.screen().row_text(14).find("Hetkinen..*Break*"), std::string::npos);
}

}  // namespace
