// The command line of both programs: what each argument list asks for, the
// usage line that shows a refused argument safely, and the answers written
// to the streams with their exit statuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/terminal/command_line.h"

namespace {

using kit::CommandLineAsk;

// The argument list leaves out the program name, and the test hands it to parse_command_line as it
// stands. An empty list and a list holding one empty string are different cases: the first asks
// for the dialogue, the second is refused.
struct ParseCase {
  std::vector<std::string_view> args;
  CommandLineAsk ask;
  // Empty for an accepted list, but also when the refused argument is itself empty, so only ask
  // tells the two apart.
  std::string refused;
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, AsksForTheDialogueHelpVersionOrRefusesTheArgument) {
  const ParseCase& c = GetParam();
  const kit::CommandLine line = kit::parse_command_line(c.args);
  EXPECT_EQ(line.ask, c.ask);
  EXPECT_EQ(line.refused, c.refused);
}

// Arguments are judged from the left and the first that does not fit is reported: "--version",
// "--help" names "--help", because "--version" was already accepted, while "refs.txt", "--help"
// names "refs.txt".
INSTANTIATE_TEST_SUITE_P(
    Cases, Parse,
    ::testing::Values(ParseCase{{}, CommandLineAsk::kDialogue, ""},
                      ParseCase{{"--help"}, CommandLineAsk::kHelp, ""},
                      ParseCase{{"--version"}, CommandLineAsk::kVersion, ""},
                      // They stand alone: the next argument is the one refused.
                      ParseCase{{"--help", "refs.txt"}, CommandLineAsk::kBad, "refs.txt"},
                      ParseCase{{"--version", "--help"}, CommandLineAsk::kBad, "--help"},
                      ParseCase{{"--help", "--help"}, CommandLineAsk::kBad, "--help"},
                      // Only the two long options, spelt out exactly.
                      ParseCase{{"-h"}, CommandLineAsk::kBad, "-h"},
                      ParseCase{{"--HELP"}, CommandLineAsk::kBad, "--HELP"},
                      ParseCase{{"--hel"}, CommandLineAsk::kBad, "--hel"},
                      ParseCase{{"--help=all"}, CommandLineAsk::kBad, "--help=all"},
                      ParseCase{{"--"}, CommandLineAsk::kBad, "--"},
                      ParseCase{{""}, CommandLineAsk::kBad, ""},
                      ParseCase{{"refs.txt", "--help"}, CommandLineAsk::kBad, "refs.txt"}));

struct UsageCase {
  std::string refused;
  std::string line;
};

class Usage : public ::testing::TestWithParam<UsageCase> {};

// The expected line has no line end; answer_command_line's output on the error stream does end
// with one.
TEST_P(Usage, NamesTheArgumentInOneSafeLine) {
  const UsageCase& c = GetParam();
  EXPECT_EQ(kit::usage_line("laskuri", {CommandLineAsk::kBad, c.refused}), c.line);
}

// The wording for an argument that begins with a dash and is no known option. The text passed in
// is the form already escaped, as the user is to see it.
std::string unknown_option(const std::string& shown) {
  return "laskuri: unknown option '" + shown + "'; usage: laskuri [--help | --version]";
}
// The wording for everything else, including a lone "-", the empty argument, and "--version",
// which is a known option and so can only be refused for its place.
std::string unexpected(const std::string& shown) {
  return "laskuri: unexpected argument '" + shown + "'; usage: laskuri [--help | --version]";
}

// Valid UTF-8 passes through unchanged, while each byte of a control character or malformed
// sequence becomes a backslash, x and two lower-case hex digits: x, E2, 82 is shown as x\xe2\x82.
// The literal "\xC2\x9B" "2J" is split because a hex escape takes in every hex digit after it, and
// the 2 would join 9B.
INSTANTIATE_TEST_SUITE_P(
    Cases, Usage,
    ::testing::Values(UsageCase{"--print", unknown_option("--print")},
                      UsageCase{"-h", unknown_option("-h")},
                      UsageCase{"refs.txt", unexpected("refs.txt")},
                      UsageCase{"-", unexpected("-")},
                      UsageCase{"--version", unexpected("--version")},
                      UsageCase{"", unexpected("")},
                      UsageCase{"p\xC3\xA4iv\xC3\xA4\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80",
                                unexpected("p\xC3\xA4iv\xC3\xA4\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80")},
                      // An escape sequence, a line end, DEL: shown, not obeyed.
                      UsageCase{"\x1B[2J", unexpected("\\x1b[2J")},
                      UsageCase{"a\nb\tc\x7F", unexpected("a\\x0ab\\x09c\\x7f")},
                      // Latin-1 ä, a C1 control (CSI) in UTF-8, an overlong
                      // slash, a surrogate, beyond U+10FFFF, a cut sequence.
                      UsageCase{"\xE4", unexpected("\\xe4")},
                      UsageCase{"\xC2\x9B" "2J", unexpected("\\xc2\\x9b2J")},
                      UsageCase{"\xC0\xAF", unexpected("\\xc0\\xaf")},
                      UsageCase{"\xED\xA0\x80", unexpected("\\xed\\xa0\\x80")},
                      UsageCase{"\xF4\x90\x80\x80", unexpected("\\xf4\\x90\\x80\\x80")},
                      UsageCase{"x\xE2\x82", unexpected("x\\xe2\\x82")}));

// A command line answered into memory streams.
struct Answer {
  // Empty when the program should go on to its dialogue; otherwise the exit status.
  std::optional<int> status;
  std::string out, err;
};

// Shared by the tests below, with its further usage forms and exit statuses left at their
// defaults; a test that needs others changes a copy.
const kit::ProgramAbout kAbout{"kirjuri", "viitenumero", "1.2.3", "kirjuri prints forms.\n"};

// Runs the arguments with the program name put in front, as main would receive them. A stream
// passed as out replaces the memory stream for standard output; the caller still has to close it,
// and Answer::out then stays empty.
Answer answer(std::vector<const char*> argv, std::FILE* out = nullptr) {
  argv.insert(argv.begin(), "kirjuri");
  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0, err_size = 0;
  std::FILE* memory_out = open_memstream(&out_text, &out_size);
  std::FILE* memory_err = open_memstream(&err_text, &err_size);
  Answer a;
  a.status = kit::answer_command_line(static_cast<int>(argv.size()), argv.data(), kAbout,
                                      out ? out : memory_out, memory_err);
  // Closing flushes the stream and brings the buffer pointer and size up to date, so both must be
  // closed before the texts are copied.
  std::fclose(memory_out);
  std::fclose(memory_err);
  a.out.assign(out_text, out_size);
  a.err.assign(err_text, err_size);
  // open_memstream allocates the buffers with malloc and leaves them to its caller to free, also
  // after the stream is closed.
  std::free(out_text);
  std::free(err_text);
  return a;
}

TEST(Answer, NoArgumentIsTheDialogueAndWritesNothing) {
  const Answer a = answer({});
  EXPECT_FALSE(a.status.has_value());
  EXPECT_EQ(a.out, "");
  EXPECT_EQ(a.err, "");
}

TEST(Answer, HelpAndVersionGoToStandardOutputWithStatusZero) {
  const Answer help = answer({"--help"});
  // An empty optional never equals 0, so this also checks that a status was given at all.
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, kit::help_text(kAbout));
  EXPECT_EQ(help.err, "");
  const Answer version = answer({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kirjuri (viitenumero) 1.2.3\n");
  EXPECT_EQ(version.err, "");
}

TEST(Answer, HelpIsTheUsageLineTheProgramsOwnTextThenOptionsStatusesAndManual) {
  const std::string help = kit::help_text(kAbout);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the help begins with this text.
  EXPECT_EQ(help.rfind("Usage: kirjuri [--help | --version]\n\nkirjuri prints forms.\n\nOptions:\n", 0), 0u)
      << help;
  EXPECT_NE(help.find("\n  --version   show the version and exit\n"), std::string::npos) << help;
  EXPECT_NE(help.find("1 when there is no usable terminal,\n2 for a bad argument.\n"), std::string::npos) << help;
  const std::string end = "\n\nThe manual: man kirjuri\n";
  EXPECT_EQ(help.substr(help.size() - end.size()), end);
}

TEST(Answer, AProgramsFurtherFormsJoinTheUsageLinesAndItsStatusesTheHelp) {
  kit::ProgramAbout about = kAbout;
  // One form to a line, each ended by a line end. The help puts each on its own line, indented to
  // stand under the first program name, while the usage line joins them with bars inside the
  // brackets.
  about.more_usage = "--run FIRST LAST\n--check REF...\n";
  about.exit_statuses = "Exit status: 0 always.\n";
  const std::string help = kit::help_text(about);
  EXPECT_EQ(help.rfind("Usage: kirjuri [--help | --version]\n"
                       "       kirjuri --run FIRST LAST\n"
                       "       kirjuri --check REF...\n\nkirjuri prints forms.\n",
                       0),
            0u)
      << help;
  EXPECT_NE(help.find("\n\nExit status: 0 always.\n\nThe manual"), std::string::npos) << help;
  // The program's own statuses take the place of the default paragraph and are not added to it.
  EXPECT_EQ(help.find("no usable terminal"), std::string::npos) << help;
  EXPECT_EQ(kit::usage_line("kirjuri", {CommandLineAsk::kBad, "-x"}, about.more_usage),
            "kirjuri: unknown option '-x'; usage: kirjuri [--help | --version | --run FIRST LAST | --check REF...]");
}

TEST(Answer, ABadArgumentIsOneUsageLineOnStandardErrorWithStatusTwo) {
  const Answer a = answer({"--printer=/dev/lp0"});
  EXPECT_EQ(a.status, kit::kBadArguments);
  EXPECT_EQ(a.out, "");
  EXPECT_EQ(a.err, "kirjuri: unknown option '--printer=/dev/lp0'; usage: kirjuri [--help | --version]\n");
}

TEST(Answer, HelpThatCannotBeWrittenIsToldWithStatusOne) {
  // This device opens normally but fails every write with "no space left". Stream output is
  // buffered, so the error may appear only at a flush, and the answer has to notice it before
  // returning its status.
  std::FILE* full = std::fopen("/dev/full", "w");
  // A null stream would make answer() fall back to the memory stream, where writing succeeds, so
  // the test must stop here.
  ASSERT_NE(full, nullptr);
  const Answer a = answer({"--help"}, full);
  std::fclose(full);
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.err, "kirjuri: write error: No space left on device\n");
}

}  // namespace
