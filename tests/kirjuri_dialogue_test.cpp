// kirjuri's dialogue on the scripted console with a capturing printer: each
// case is a list file, a sequence of answers, the screen it leads to (the
// program ended, or waiting at the next question when the script runs out)
// and the exact bytes the printer received.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kit/model/failure.h"
#include "kit/model/keys.h"
#include "kirjuri/dialogue.h"
#include "support/capturing_sink.h"
#include "support/later.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using testing_support::CapturingSink;
using testing_support::Outcome;

struct Kirjuri : testing_support::ProgramRun<kirjuri::Dialogue> {
  explicit Kirjuri(CapturingSink& sink) : ProgramRun(sink) {}
};

// The keys after it are typed once the program waits: a continuous run's
// look at the keyboard finds nothing before.
const std::string kLater = Kirjuri::kPause;

using KirjuriTest = testing_support::TempDirTest;

const std::string kEsc = "\x1b";
const std::string kCrLf = "\r\n";
const std::string kSample = "123456789012345678";

// The bytes of a normal form, computed here from its layout: the reference
// behind `column` blanks on line `line` of `page` lines.
std::string form(const std::string& reference, int line = 30, int column = 40, int page = 72) {
  // A line outside 1..page leaves only line ends. With the defaults and a five-digit reference the
  // form has 72 line ends, 40 blanks and 5 digits: 144 + 40 + 5 = 189 bytes. An empty reference
  // still leaves its 40 blanks.
  std::string s;
  for (int i = 1; i <= page; ++i)
    s += (i == line ? std::string(column, ' ') + reference : std::string()) + kCrLf;
  return s;
}

// An alignment page: every line numbered, the sample on `line`.
std::string alignment(int line = 30, int column = 40, int page = 72) {
  std::string s;
  for (int i = 1; i <= page; ++i)
    s += (i == line ? std::string(column, ' ') + kSample : " " + std::to_string(i) + " ") + kCrLf;
  return s;
}

// Form type 1, REFS.TXT (typed in lower case), line 30, column 40.
const std::vector<std::string> kSetup = {"1\r", "refs.txt\r", "30\r", "40\r"};
const std::string kFive = "10003\r\n10016\r\n10029\r\n10032\r\n10045\r\n";
const std::string kThree = "10003\r\n10016\r\n10029\r\n";

// Repeats whole strings because the rule character takes three bytes in UTF-8, which
// std::string(n, c) cannot repeat: kRule is 80 columns but 240 bytes.
std::string repeated(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
const std::string kRule = repeated(80, "─");
const std::string kFormMenuPrompt = "Valitse vaihtoehdon numero";
const std::string kActionPrompt = "        Valitse toiminta";
const std::string kModePrompt = "          Valitse tulostustapa";
const std::string kRecoveryPrompt = "Anna viitenumero, josta haluat jatkaa";
const std::string kPathPrompt = "Viitenumerotiedoston polku ja nimi:";

// One run after the fixed setup answers: what is typed, how the run stops, and what must be on
// screen and paper. Sink calls are counted from the open as call 1, so with no other calls between
// them the n-th form is call n + 1: `fail_call` 4 stops the third form.
struct RunCase {
  const char* name;
  std::string file;  // REFS.TXT
  std::vector<std::string> answers;
  Outcome outcome;
  std::vector<std::tuple<int, int, std::string>> expect;  // row, column, text from there
  std::string printed;
  int fail_call = 0;  // the printer sink's call that fails with 27 (0: none)
  std::size_t kept = 0;  // bytes of that write that reach the paper
};

// GoogleTest calls this to show a parameter; without it a failure would dump the struct's raw
// bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface and not TestWithParam, because the temporary-directory fixture already brings
// in testing::Test, and a second copy of that base would be ambiguous.
class Runs : public KirjuriTest, public testing::WithParamInterface<RunCase> {};

// At the print mode menu Enter prints one form, T prints this one and the rest, Esc leaves, and
// another answer moves on without printing: x and then Enter on three lines puts only 10016 on
// paper and waits at number 3.
TEST_P(Runs, AnswersLeadToTheScreenAndThePrintedBytes) {
  const RunCase& c = GetParam();
  // The file has to exist before the path answer is checked. It is written in upper case and typed
  // in lower case, so each case also goes through the search that ignores case.
  put("REFS.TXT", c.file);
  CapturingSink sink;
  if (c.fail_call) sink.fail_call(c.fail_call, kit::kOutOfPaper, c.kept);
  Kirjuri k(sink);
  for (const auto& a : kSetup) k.answer({a});
  for (const auto& a : c.answers) k.answer({a});
  EXPECT_EQ(k.go(), c.outcome);
  for (const auto& [row, col, text] : c.expect)
    EXPECT_EQ(k.text(row, col), text) << "row " << row << " column " << col;
  EXPECT_EQ(sink.bytes(), c.printed);
  // Without this a run that stopped too early, at a screen that happens to look right, would pass
  // with answers unread.
  EXPECT_TRUE(k.keys.empty()) << "keys left over";
}

INSTANTIATE_TEST_SUITE_P(
    PrintRun, Runs,
    testing::Values(
        RunCase{"ThreeFormsWithEnter", kThree, {"t\r", "\r", "\r", "\r"}, Outcome::kEnded,
                {{12, 20, "           TULOSTUSTAPA            Tulostaa sivun  3"}},
                form("10003") + form("10016") + form("10029")},
        RunCase{"AlignmentPageThenTheRun", kThree, {"\r", "t\r", "\r", "\r", "\r"},
                Outcome::kEnded, {},
                alignment() + form("10003") + form("10016") + form("10029")},
        RunCase{"AlignmentPageTwice", kThree, {"\r", "\r"}, Outcome::kWaiting,
                {{19, 20, kActionPrompt}}, alignment() + alignment()},
        RunCase{"TOnTheFirstMenuPrintsTheRestWithoutAsking", kThree, {"t\r", "T\r"},
                Outcome::kEnded,
                {{12, 55, "Tulostaa sivun  1"},
                 {16, 20, "        Esc keskeyttää tulostuksen"},
                 {14, 1, ""}, {18, 1, ""}},
                form("10003") + form("10016") + form("10029")},
        RunCase{"OtherAnswerSkipsTheLine", kThree, {"t\r", "x\r", "\r"}, Outcome::kWaiting,
                {{12, 55, "Tulostaa sivun  3"}, {18, 20, kModePrompt + " x"}},
                form("10016")},
        RunCase{"EscOnAMenuGoesToTheFormMenuAndANewRunStartsAtLineOne", kThree,
                {"t\r", "\r", kEsc, "1\r", "refs.txt\r", "30\r", "40\r", "t\r", "\r"},
                Outcome::kWaiting, {{12, 55, "Tulostaa sivun  2"}},
                form("10003") + form("10003")},
        RunCase{"EmptyFileIsNotFoundWithTwoSpaces", "", {"t\r"}, Outcome::kWaiting,
                {{12, 20, "Viitettä  ei löytynyt. Paina Enter"}, {2, 1, ""}}, ""},
        RunCase{"EnterAtTheNotFoundScreenGoesToTheStartPoint", "", {"t\r", "x", kEsc, "\r"},
                Outcome::kWaiting, {{19, 20, kFormMenuPrompt}}, ""},
        RunCase{"EmptyLineStillGetsAForm", "10003\r\n\r\n", {"t\r", "\r", "\r"}, Outcome::kEnded,
                {}, form("10003") + form("")},
        RunCase{"EscInContinuousModeShowsTheRecoveryScreen", kFive, {"t\r", "T\r", kEsc},
                Outcome::kWaiting,
                {{14, 15, "Tarkista viite viimeisestä onnistuneesta tulostuksesta."},
                 {15, 15, "Katkaise virta tulostimesta ja kytke uudelleen"},
                 {17, 15, kRecoveryPrompt}},
                form("10003")},
        // The second Esc, typed before the recovery screen was there, does
        // not answer it.
        RunCase{"TwoEscsStopTheRunAndLeaveTheRecoveryQuestionAsked", kFive, {"t\r", "T\r", kEsc, kEsc},
                Outcome::kWaiting, {{17, 15, kRecoveryPrompt}}, form("10003")},
        RunCase{"KeysBeforeTheEscAreTakenOnePerForm", kFive, {"t\r", "T\r", "a", "b", kEsc},
                Outcome::kWaiting, {{17, 15, kRecoveryPrompt}},
                form("10003") + form("10016") + form("10029")},
        RunCase{"ContinueBehindTheLastGoodFormAfterEsc", kFive,
                {"t\r", "T\r", kEsc, kLater, "10003\r", "\r", kEsc},
                Outcome::kWaiting, {{19, 20, kFormMenuPrompt}},
                form("10003") + form("10016")},
        RunCase{"EnterOnTheRecoveryQuestionAsksAgain", kFive, {"t\r", "T\r", kEsc, kLater, "\r"},
                Outcome::kWaiting, {{17, 15, kRecoveryPrompt}, {16, 1, ""}}, form("10003")},
        RunCase{"EscOnTheRecoveryQuestionGoesToTheStartPoint", kFive,
                {"t\r", "T\r", kEsc, kLater, kEsc}, Outcome::kWaiting,
                {{19, 20, kFormMenuPrompt}}, form("10003")},
        // Out of paper in the middle of the third form: the part already sent
        // stays; continuing behind the second form prints the third in full.
        RunCase{"PrinterFailureMidFormThenContinue", kFive,
                {"t\r", "T\r", kLater, "10016\r", "\r", kEsc},
                Outcome::kWaiting, {{19, 20, kFormMenuPrompt}},
                form("10003") + form("10016") + form("10029").substr(0, 70) + form("10029"),
                4, 70},
        RunCase{"PrinterFailureShowsTheRecoveryScreen", kFive, {"t\r", "T\r"}, Outcome::kWaiting,
                {{14, 15, "Tarkista viite viimeisestä onnistuneesta tulostuksesta."},
                 {17, 15, kRecoveryPrompt}},
                form("10003") + form("10016").substr(0, 3), 3, 3},
        RunCase{"FailureDuringTheAlignmentPageThenContinueBehindAReference", kFive,
                {"\r", kLater, "10029\r", "\r"}, Outcome::kWaiting,
                {{12, 55, "Tulostaa sivun  2"}, {18, 20, kModePrompt}},
                alignment().substr(0, 100) + form("10032"), 2, 100},
        RunCase{"ContinueFromLineTwoOfFive", kFive,
                {"t\r", "T\r", kEsc, kLater, "10016\r", "\r", "\r", "\r"}, Outcome::kEnded,
                {{12, 55, "Tulostaa sivun  3"}},
                form("10003") + form("10029") + form("10032") + form("10045")},
        RunCase{"ContinueFromTheLastLineIsNotFound", kFive,
                {"t\r", "T\r", kEsc, kLater, "10045\r"}, Outcome::kWaiting,
                {{12, 20, "Viitettä 10045 ei löytynyt. Paina Enter"}}, form("10003")},
        RunCase{"ContinueFromAReferenceNotInTheFile", kFive,
                {"t\r", "T\r", kEsc, kLater, "99999\r"},
                Outcome::kWaiting, {{12, 20, "Viitettä 99999 ei löytynyt. Paina Enter"}},
                form("10003")},
        // Only an identical line matches: not with a blank behind or before it.
        RunCase{"ContinueMatchesOnlyAnIdenticalLine", "10003 \r\n 10003\r\n10003\r\n10016\r\n",
                {"t\r", "T\r", kEsc, kLater, "10003\r", "\r"}, Outcome::kEnded,
                {{12, 55, "Tulostaa sivun  1"}}, form("10003 ") + form("10016")}),
    [](const auto& info) { return std::string(info.param.name); });

// The recovery screen takes back what the printer has not printed yet (a
// print server's queued jobs), whatever brought it; an ending run or Esc at
// the print mode menu takes back nothing: those forms were asked for.
TEST_F(KirjuriTest, OnlyTheRecoveryScreenTakesBackWhatIsQueued) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    int fail_call;                     // with 27, 0: none
    std::vector<std::size_t> cancels;  // the writes before each cancel
  };
  // In the first case the Esc is seen after the first form, so the cancel comes at 1 write; the
  // rest of the run, from 10029 to the end, adds no second one. In the second, call 4 is the third
  // form and leaves nothing on paper, so the cancel comes at 2. The last case leaves by Esc three
  // times: at the print mode menu, the form menu and the question whether to quit.
  const Case cases[] = {
      {"Esc in a continuous run", {"t\r", "T\r", kEsc, kLater, "10016\r", "T\r"}, 0, {1}},
      {"a printer failure", {"t\r", "T\r", kLater, kEsc}, 4, {2}},
      {"the run to its end", {"t\r", "T\r"}, 0, {}},
      {"Esc at the print mode menu", {"t\r", "\r", kEsc, kEsc, kEsc}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("REFS.TXT", kFive);
    CapturingSink sink;
    if (c.fail_call) sink.fail_call(c.fail_call, kit::kOutOfPaper);
    Kirjuri k(sink);
    for (const auto& a : kSetup) k.answer({a});
    for (const auto& a : c.answers) k.answer({a});
    k.go();
    EXPECT_EQ(sink.cancels, c.cancels);
  }
}

// A print server's destination confirms which forms printed: the recovery
// screen names the cause on the notice line, and on row 19 what the
// printer side knows, which it asks again while the question waits and
// shows as it learns more, leaving the answer being typed as it is. A
// destination that confirms nothing leaves row 19 blank.
TEST_F(KirjuriTest, TheRecoveryScreenTellsWhatThePrinterSideKnowsAsItLearnsIt) {
  using O = kit::FormOutcome;
  const auto side = [](std::vector<kit::FormOnPrinter> forms, std::string last) {
    kit::PrinterSide s;
    s.confirms = true;
    s.any_printed = true;
    s.last_printed = {std::move(last), false, O::kPrinted};
    s.forms = std::move(forms);
    s.cause = kit::StopCause::kServerGone;
    return s;
  };
  put("REFS.TXT", kFive);
  CapturingSink sink;
  sink.fail_call(4, kit::kDeviceUnavailable);  // the third form
  sink.sides = {side({{"10016", false, O::kMayStillPrint}}, "10003"),
                side({{"10016", false, O::kMayStillPrint}}, "10003"), side({}, "10016")};
  Kirjuri k(sink);
  const std::string kTime = Kirjuri::kTimePasses;
  for (const auto& a : kSetup) k.answer({a});
  // The clerk types half the answer while the printer side is asked.
  k.answer({"t\r", "T\r", kLater, kTime, "1001", kTime, kTime, kTime, "6\r", "T\r"});
  EXPECT_EQ(k.go(), Outcome::kEnded);
  // What row 19 showed, in turn, and the answer on row 17 beside it.
  std::vector<std::pair<std::string, std::string>> seen;
  for (const kit::Screen& s : k.presenter.screens) {
    if (testing_support::trimmed_row(s, 17, 15).rfind(kRecoveryPrompt, 0) != 0) continue;
    std::pair<std::string, std::string> now{testing_support::trimmed_row(s, 19, 15),
                                            testing_support::trimmed_row(s, 17, 15)};
    if (seen.empty() || seen.back() != now) seen.push_back(now);
    EXPECT_EQ(testing_support::trimmed_row(s, 8, 20), "    Tulostuspalvelin poissa");
  }
  const std::string waiting = "Odota: lomake 10016 voi vielä tulostua";
  const std::string settled = "Viimeinen tulostunut lomake: 10016";
  const std::string prompt = kRecoveryPrompt + " ";
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {waiting, kRecoveryPrompt},
                      {waiting, prompt + "1"},
                      {waiting, prompt + "10"},
                      {waiting, prompt + "100"},
                      {waiting, prompt + "1001"},
                      {settled, prompt + "1001"},
                      {settled, prompt + "10016"},
                  }));
  // Asked once as the screen came (nothing more than what is known), then
  // at each tick until nothing more could come.
  ASSERT_EQ(sink.settles.size(), 3u);
  EXPECT_EQ(sink.settles[0], std::chrono::milliseconds(0));
  EXPECT_GT(sink.settles[1], std::chrono::milliseconds(0));
  // The answer was typed whole: the run went on behind 10016.
  EXPECT_EQ(sink.bytes(), form("10003") + form("10016") + form("10029") + form("10032") + form("10045"));
}

TEST_F(KirjuriTest, ADeviceConfirmsNothingAndTheNoticeNamesItsFailure) {
  const struct {
    int number;
    const char* notice;
  } cases[] = {
      {kit::kOutOfPaper, "    Paperi on loppu"},
      {kit::kDeviceTimeout, "    Tulostin ei vastaa"},
      {kit::kDeviceUnavailable, "    Tulostinta ei tavoiteta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    put("REFS.TXT", kFive);
    CapturingSink sink;
    sink.fail_call(3, c.number);
    Kirjuri k(sink);
    for (const auto& a : kSetup) k.answer({a});
    k.answer({"t\r", "T\r"});
    EXPECT_EQ(k.go(), Outcome::kWaiting);
    EXPECT_EQ(k.text(17, 15), kRecoveryPrompt);
    EXPECT_EQ(k.text(8, 20), c.notice);
    EXPECT_EQ(k.text(19), "");
  }
  // Esc, and the list file gone: the notice says so.
  put("REFS.TXT", kFive);
  CapturingSink sink;
  Kirjuri esc(sink);
  for (const auto& a : kSetup) esc.answer({a});
  esc.answer({"t\r", "T\r", kEsc});
  EXPECT_EQ(esc.go(), Outcome::kWaiting);
  EXPECT_EQ(esc.text(8, 20), "    Keskeytetty Esc:llä");
  EXPECT_EQ(esc.text(19), "");
  Kirjuri gone(sink);
  for (const auto& a : kSetup) gone.answer({a});
  gone.when_shown("Valitse toiminta", [&] { fs::remove("REFS.TXT"); });
  gone.answer({"t\r"});
  EXPECT_EQ(gone.go(), Outcome::kWaiting);
  EXPECT_EQ(gone.text(17, 15), kRecoveryPrompt);
  EXPECT_EQ(gone.text(8, 20), "    Viitetiedostovirhe");
}

// Each number of the form menu is its type in the table: the alignment page
// has that type's lines, and a page-taking printer learns the type itself.
TEST_F(KirjuriTest, TheFormMenusNumberIsTheFormTypeThePrinterLearns) {
  for (const kirjuri::FormType& type : kirjuri::form_types()) {
    SCOPED_TRACE(type.menu_text);
    put("REFS.TXT", kThree);
    CapturingSink sink;
    Kirjuri k(sink);
    for (const auto& a : {std::to_string(type.number) + "\r", std::string("refs.txt\r"), std::string("5\r"),
                          std::string("10\r"), std::string("\r")})
      k.answer({a});
    k.go();
    EXPECT_EQ(sink.bytes(), alignment(5, 10, type.lines));
    ASSERT_EQ(sink.facts.size(), 1u);
    EXPECT_EQ(sink.facts[0].type.number, type.number);
    EXPECT_EQ(sink.facts[0].type.paper.height, type.paper.height);
  }
}

// ---- The setup's screens and bounds --------------------------------------

struct SetupCase {
  const char* name;
  std::vector<std::string> answers;
  Outcome outcome;
  std::vector<std::tuple<int, int, std::string>> expect;
};

void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class Setup : public KirjuriTest, public testing::WithParamInterface<SetupCase> {};

TEST_P(Setup, AnswersLeadToTheScreen) {
  const SetupCase& c = GetParam();
  // REFS.TXT is present in all these cases, so the missing-file screen comes from the typed name
  // alone.
  put("REFS.TXT", kThree);
  CapturingSink sink;
  Kirjuri k(sink);
  for (const auto& a : c.answers) k.answer({a});
  EXPECT_EQ(k.go(), c.outcome);
  for (const auto& [row, col, text] : c.expect)
    EXPECT_EQ(k.text(row, col), text) << "row " << row << " column " << col;
  EXPECT_TRUE(k.keys.empty()) << "keys left over";
  // No setup answer may reach the printer, not even the one that ends in the recovery screen after
  // an overflow.
  EXPECT_EQ(sink.bytes(), "");
}

const std::string kLineAsked = "    Anna rivi, jolle viite tulostetaan:";
const std::string kColumnAsked = "    Viitenumeron sarake...............:";
// A refusal is written on the row of its own question, 13 for the line and 14 for the column, so
// the row tells which value was refused. An accepted line shows by the column question appearing
// on row 14.
const std::string kLineRefused = "    Sivun pituus ei riitä. Paina Enter";
const std::string kColumnRefused = "    Sallittu arvo enintään 70. Paina Enter";

// The answers up to the reference line prompt with form type `type`.
std::vector<std::string> to_line(const std::string& type) { return {type, "refs.txt\r"}; }
std::vector<std::string> with(std::vector<std::string> a, std::vector<std::string> b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Setup,
    testing::Values(
        SetupCase{"FormMenu", {}, Outcome::kWaiting,
                  {{5, 21, "│         - tulostus -         │"},
                   {12, 20, "    Lomakevalinta:"}, {13, 1, ""},
                   {14, 20, "1 - Jatkolomake, 12 tuumaa"}, {15, 20, "2 - Irtoarkki, A4"},
                   {16, 20, "3 - Jatkolomake, 4 tuumaa"}, {17, 20, "4 - Irtoarkki, 4 tuumaa"},
                   {18, 1, ""}, {19, 20, kFormMenuPrompt}, {21, 1, kRule}, {22, 1, ""}}},
        SetupCase{"UnknownFormAnswerWritesTheMenuAgain", {"5\r", "a\r", "\r"},
                  Outcome::kWaiting, {{19, 20, "Valitse vaihtoehdon numero a"}}},
        SetupCase{"FormAnswer3xIsType3", {"3x\r", "refs.txt\r", "24\r"}, Outcome::kWaiting,
                  {{13, 1, kLineRefused}}},
        SetupCase{"FormAnswer12IsType1", {"12\r", "refs.txt\r", "71\r"}, Outcome::kWaiting,
                  {{14, 1, kColumnAsked}}},
        SetupCase{"EscAsksToQuit", {kEsc}, Outcome::kWaiting,
                  {{19, 20, "Lopetetaanko (k/e) ?"}}},
        SetupCase{"QuitWithK", {kEsc, "k\r"}, Outcome::kEnded, {{12, 1, ""}, {2, 1, ""}}},
        SetupCase{"QuitWithEsc", {kEsc, kEsc}, Outcome::kEnded, {{12, 1, ""}}},
        SetupCase{"QuitKyllaReturnsToTheMenu", {kEsc, "kyllä\r"}, Outcome::kWaiting,
                  {{12, 20, "    Lomakevalinta:"}, {19, 20, "Valitse vaihtoehdon numero"}}},
        SetupCase{"MissingFileShowsTheMessage", {"1\r", "nope.txt\r"}, Outcome::kWaiting,
                  {{12, 1, "    Virheellinen tiedostonimi tai polku. Paina Enter"}}},
        SetupCase{"EmptyPathShowsTheMessageThenAFreshPrompt", {"1\r", "\r", "x", kEsc, "\r"},
                  Outcome::kWaiting, {{12, 5, kPathPrompt}, {13, 1, ""}}},
        SetupCase{"PathEscGoesToTheStartPoint", {"1\r", kEsc}, Outcome::kWaiting,
                  {{19, 20, kFormMenuPrompt}}},
        SetupCase{"PathFoundIgnoringCase", to_line("1\r"), Outcome::kWaiting,
                  {{13, 1, kLineAsked}}},
        SetupCase{"Line71OfType1", with(to_line("1\r"), {"71\r"}), Outcome::kWaiting,
                  {{14, 1, kColumnAsked}}},
        SetupCase{"Line71AndAHalfOfType1", with(to_line("1\r"), {"71.5\r"}), Outcome::kWaiting,
                  {{14, 1, kColumnAsked}}},
        SetupCase{"Line72OfType1", with(to_line("1\r"), {"72\r"}), Outcome::kWaiting,
                  {{13, 1, kLineRefused}}},
        SetupCase{"Line69OfType2", with(to_line("2\r"), {"69\r"}), Outcome::kWaiting,
                  {{14, 1, kColumnAsked}}},
        SetupCase{"Line70OfType2", with(to_line("2\r"), {"70\r"}), Outcome::kWaiting,
                  {{13, 1, kLineRefused}}},
        SetupCase{"Line23OfType4", with(to_line("4\r"), {"23\r"}), Outcome::kWaiting,
                  {{14, 1, kColumnAsked}}},
        SetupCase{"Line24OfType4", with(to_line("4\r"), {"24\r"}), Outcome::kWaiting,
                  {{13, 1, kLineRefused}}},
        SetupCase{"LineWithoutANumberIsZero", with(to_line("1\r"), {"abc\r"}), Outcome::kWaiting,
                  {{14, 1, kColumnAsked}}},
        SetupCase{"RefusedLineAsksAgainOnABlankRow", with(to_line("1\r"), {"72\r", kEsc}),
                  Outcome::kWaiting, {{13, 1, kLineAsked}}},
        SetupCase{"Column70", with(to_line("1\r"), {"30\r", "70\r"}), Outcome::kWaiting,
                  {{14, 20, "    T - Tulosta viitetiedosto"},
                   {16, 20, "Enter - Tulosta kohdistussivu rivinumeroin"},
                   {19, 20, kActionPrompt}}},
        SetupCase{"ColumnEmpty", with(to_line("1\r"), {"30\r", "\r"}), Outcome::kWaiting,
                  {{19, 20, kActionPrompt}}},
        SetupCase{"Column70AndAHalf", with(to_line("1\r"), {"30\r", "70.5\r"}), Outcome::kWaiting,
                  {{14, 1, kColumnRefused}}},
        SetupCase{"Column71", with(to_line("1\r"), {"30\r", "71\r"}), Outcome::kWaiting,
                  {{14, 1, kColumnRefused}}},
        SetupCase{"EscAtTheColumnGoesToTheStartPoint", with(to_line("1\r"), {"30\r", kEsc}),
                  Outcome::kWaiting, {{19, 20, kFormMenuPrompt}, {14, 20, "1 - Jatkolomake, 12 tuumaa"}}},
        SetupCase{"ActionMenuOtherAnswersShowItAgain",
                  with(to_line("1\r"), {"30\r", "40\r", "x\r", "tt\r"}), Outcome::kWaiting,
                  {{19, 20, kActionPrompt}}},
        SetupCase{"TypedEscActsAsEsc", with(to_line("1\r"), {"30\r", "40\r", "Esc\r"}),
                  Outcome::kWaiting, {{19, 20, kFormMenuPrompt}}},
        SetupCase{"OverflowAtTheLinePromptShowsTheRecoveryScreen",
                  with(to_line("1\r"), {"1E999\r"}), Outcome::kWaiting,
                  {{14, 15, "Tarkista viite viimeisestä onnistuneesta tulostuksesta."},
                   {17, 15, kRecoveryPrompt}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Whole screens -----------------------------------------------------

TEST_F(KirjuriTest, PrintModeMenuScreen) {
  put("REFS.TXT", kThree);
  CapturingSink sink;
  Kirjuri k(sink);
  for (const auto& a : kSetup) k.answer({a});
  k.answer({"t\r"});
  ASSERT_EQ(k.go(), Outcome::kWaiting);
  EXPECT_EQ(k.text(12), "                              TULOSTUSTAPA            Tulostaa sivun  1");
  EXPECT_EQ(k.text(14, 20), "Enter - Tulosta sivu kerrallaan");
  // text() drops the blanks at the end, so the full row is read here: index 19 is column 20, and
  // the 33 characters are the 31 of the text and two blanks that belong to it.
  EXPECT_EQ(k.screen().row_text(14).substr(19, 33), "Enter - Tulosta sivu kerrallaan  ");
  EXPECT_EQ(k.text(15, 20), "    T - Tulosta tiedosto loppuun asti");
  EXPECT_EQ(k.text(16, 20), "  Esc - Lopeta tulostaminen");
  EXPECT_EQ(k.text(18, 1), std::string(19, ' ') + kModePrompt);
  EXPECT_EQ(k.screen().cursor_row(), 18);
  // The prompt is 30 characters from column 20, so it ends in column 49; one blank follows and the
  // answer is typed from 51.
  EXPECT_EQ(k.screen().cursor_column(), 51);
  // The run's screen starts from the title: white on blue, the box bright.
  EXPECT_EQ(k.screen().at(3, 25).fg, 15);
  EXPECT_EQ(k.screen().at(12, 30).fg, 7);
  EXPECT_EQ(k.screen().at(12, 30).bg, 1);
  EXPECT_EQ(k.screen().at(25, 1).bg, 0);  // row 25 was never cleared
}

TEST_F(KirjuriTest, SearchLineIsShownBeforeTheFirstMenu) {
  put("REFS.TXT", kFive);
  CapturingSink sink;
  Kirjuri k(sink);
  for (const auto& a : kSetup) k.answer({a});
  k.answer({"t\r", "T\r", kEsc, kLater, "10016\r"});
  ASSERT_EQ(k.go(), Outcome::kWaiting);
  EXPECT_NE(k.shown(16, std::string(19, ' ') + "Etsin viitettä 10016"), nullptr);
  EXPECT_EQ(k.text(12, 55), "Tulostaa sivun  1");
}

TEST_F(KirjuriTest, ListFileRemovedAfterTheCheckGivesTheRecoveryScreenEachTime) {
  put("REFS.TXT", kThree);
  CapturingSink sink;
  Kirjuri k(sink);
  for (const auto& a : kSetup) k.answer({a});
  k.when_shown("Valitse toiminta", [] { fs::remove("REFS.TXT"); });
  k.answer({"t\r", kLater, "10003\r", kLater, "10016\r", kLater, kEsc});
  ASSERT_EQ(k.go(), Outcome::kWaiting);
  int recovery_screens = 0;
  for (const auto& s : k.presenter.screens)
    if (testing_support::trimmed_row(s, 17, 15) == kRecoveryPrompt) ++recovery_screens;
  EXPECT_GE(recovery_screens, 3);  // after t and after each reference typed there
  EXPECT_EQ(k.text(19, 20), kFormMenuPrompt);
}

TEST_F(KirjuriTest, FailureWhileTheRecoveryScreenIsShownEndsWithTheReport) {
  put("REFS.TXT", kThree);
  CapturingSink sink;
  Kirjuri k(sink);
  for (const auto& a : kSetup) k.answer({a});
  // The Esc after the first form brings the recovery screen. A failure inside the recovery does
  // not start another recovery, which could repeat for ever, but ends the program with the report.
  k.answer({"t\r", "T\r", kEsc, kLater, "10003\r", "x"});
  // The recovery's close of all files is the sink's close: it fails too.
  sink.fail_call(3, kit::kDeviceFault);  // open, the first form, then the close
  ASSERT_EQ(k.go(), Outcome::kEnded);
  EXPECT_EQ(k.text(18), "Device fault in line 0 of module KIRJURI at address 2C4D:00C0");
  EXPECT_EQ(k.text(20), "Hit any key to return to system");
}

// ---- Files that are not what they should be --------------------------------

int open_descriptors() {
  // The iterator's own descriptor is counted too, the same in both counts, so their difference is
  // right. Needs a system with /proc.
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST_F(KirjuriTest, EscOnTheRecoveryScreenLeavesNoDescriptorBehindOverManyRounds) {
  put("REFS.TXT", kFive);
  CapturingSink sink;
  Kirjuri k(sink);
  const int before = open_descriptors();
  // The loop writes the script; a single go() then plays the 30 rounds. Each ends at the form
  // menu, where the next begins. One descriptor lost per round would give before + 30.
  for (int round = 0; round < 30; ++round) {
    for (const auto& a : kSetup) k.answer({a});
    // Esc stops the continuous run; Esc on the recovery screen leaves the
    // list file open, and the next list-file check closes it.
    k.answer({"t\r", "T\r", kEsc, kLater, kEsc});
  }
  ASSERT_EQ(k.go(), Outcome::kWaiting);
  EXPECT_EQ(k.text(19, 20), kFormMenuPrompt);
  EXPECT_LE(open_descriptors(), before + 1);  // at most the one list file
}

TEST_F(KirjuriTest, LineWithoutAnEndIsPrintedCutToItsFirstThousandCharacters) {
  // Three megabytes without a line end, then an ordinary line.
  put("REFS.TXT", std::string(3'000'000, 'x') + "\r\n10003\r\n");
  CapturingSink sink;
  Kirjuri k(sink);
  k.answer({"4\r", "refs.txt\r", "1\r", "0\r", "t\r", "T\r"});
  ASSERT_EQ(k.go(), Outcome::kEnded);
  const std::string& printed = sink.bytes();
  // Counted and not searched as one run, because the printer's width breaks the line: 1024
  // characters are 12 rows of 80 and one of 64, with line ends between.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), 'x'), 1024);
  // The remaining 2,998,976 characters must be dropped as part of the same line, so that the
  // second form starts with 10003 and not with more of the x's.
  EXPECT_NE(printed.find("\r\n10003\r\n"), std::string::npos);
}

TEST_F(KirjuriTest, CutLineIsNotTheReferenceTheUserTyped) {
  // Of the 2000 sevens 1024 are kept, and 1024 are typed below, so the two texts are equal. The
  // search still may not match them, since the line in the file is longer; a match would go on
  // with 10003.
  put("REFS.TXT", std::string(2000, '7') + "\r\n10003\r\n10016\r\n");
  CapturingSink sink;
  Kirjuri k(sink);
  for (const auto& a : kSetup) k.answer({a});
  k.answer({"t\r", "T\r", kEsc, kLater, std::string(1024, '7') + "\r"});
  ASSERT_EQ(k.go(), Outcome::kWaiting);
  bool not_found = false;  // the long answer scrolls the screen: look at every row
  for (int row = 1; row <= 23; ++row)
    not_found = not_found || k.text(row).find("ei löytynyt. Paina Enter") != std::string::npos;
  EXPECT_TRUE(not_found);
  EXPECT_EQ(sink.writes.size(), 1u);  // the cut line's own form, nothing behind it
}

// ---- A list file that changes, or holds the run, under a continuous run ----

// A list of 2000 lines of 79 characters, printed at column 0 (each a whole
// printer line), truncated in the middle of a line while the continuous run
// prints the first block it read: the run prints that block's lines, then
// the recovery screen; the cause is kept for the end; the run goes on
// behind a reference named there, in the file as it now is.
TEST_F(KirjuriTest, ListCutShortUnderTheRunGivesTheRecoveryScreenAndItsCause) {
  const auto line = [](std::size_t i) { return std::string(74, '0') + std::to_string(10000 + i); };
  std::string list;
  for (std::size_t i = 0; i < 2000; ++i) list += line(i) + kCrLf;
  put("REFS.TXT", list);
  const std::size_t whole = kit::ListFile::kBufferSize / 81;  // lines in the first block read
  CapturingSink sink;
  Kirjuri k(sink);
  k.answer({"1\r", "refs.txt\r", "30\r", "0\r", "t\r", "T\r", kLater, line(0) + "\r"});
  // Only what is looked for is kept of the screens: a run of this length
  // would hold thousands.
  bool cut = false, recovery = false;
  k.presenter.on_change = [&](const kit::Screen& s) {
    if (!cut && testing_support::trimmed_row(s, 16, 20) == "        Esc keskeyttää tulostuksen") {
      cut = true;
      fs::resize_file("REFS.TXT", 1000 * 81 + 40);  // in the middle of line 1001
    }
    recovery = recovery || testing_support::trimmed_row(s, 17, 15) == kRecoveryPrompt;
    k.presenter.screens.clear();
  };
  ASSERT_EQ(k.go(), Outcome::kWaiting);
  EXPECT_TRUE(cut);
  EXPECT_TRUE(recovery);
  std::string printed;
  for (std::size_t i = 0; i < whole; ++i) printed += form(line(i), 30, 0);
  EXPECT_EQ(sink.writes.size(), whole);
  EXPECT_TRUE(sink.bytes() == printed) << "the forms are not the first block's lines";
  EXPECT_EQ(k.causes.lines(), std::vector<std::string>{"file refs.txt: changed while it was read: it was 162000 "
                                                       "bytes when it was opened, now 81040"});
  // Behind the first line, asking again.
  EXPECT_EQ(k.text(12, 55), "Tulostaa sivun  1");
  EXPECT_EQ(k.dialogue.state().current, line(1));
}

// Esc ends a continuous run's wait for the list's next line: a FIFO whose
// writer is silent, or a line of NULs that outlasts a block (the sparse
// file ends after 64 MB; /dev/zero would not). The key before it ("x") is
// taken by the look before the second form; the line after that never
// comes whole.
TEST_F(KirjuriTest, EscEndsAContinuousRunsWaitForTheListsNextLine) {
  const std::string first = "10003\r\n10016\r\n";
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a silent FIFO" : "a line of NULs");
    fs::remove("REFS.TXT");
    int writer = -1;
    if (fifo) {
      ASSERT_EQ(::mkfifo("REFS.TXT", 0600), 0);
      writer = ::open("REFS.TXT", O_RDWR | O_CLOEXEC);  // writes the two lines, then nothing
      ASSERT_GE(writer, 0);
      ASSERT_EQ(::write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    } else {
      put("REFS.TXT", first);
      fs::resize_file("REFS.TXT", 64 << 20);
    }
    CapturingSink sink;
    Kirjuri k(sink);
    for (const auto& a : kSetup) k.answer({a});
    k.answer({"t\r", "T\r", "x", kEsc, kLater, kEsc});
    Outcome outcome;
    {
      // Should Esc not end the wait, the writer goes after a while and the
      // run ends, instead of the test hanging.
      const testing_support::Later gone(std::chrono::seconds(5), [&] { ::close(std::exchange(writer, -1)); });
      outcome = k.go();
    }
    if (writer >= 0) ::close(writer);
    EXPECT_EQ(outcome, Outcome::kWaiting);
    EXPECT_TRUE(std::any_of(k.presenter.screens.begin(), k.presenter.screens.end(), [](const kit::Screen& s) {
      return testing_support::trimmed_row(s, 17, 15) == kRecoveryPrompt;
    }));
    EXPECT_EQ(k.text(19, 20), kFormMenuPrompt);
    EXPECT_EQ(sink.bytes(), form("10003") + form("10016"));
    EXPECT_EQ(k.dialogue.state().current, "10016");
  }
}

}  // namespace
