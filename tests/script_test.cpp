// laskuri from a script: every argument it refuses, the run's bytes against
// the dialogue's file run for the same two base numbers, the RF lines, the
// blocks, and what a run or a check writes and returns.
#include "laskuri/script.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "laskuri/dialogue.h"
#include "kit/payments/reference.h"
#include "kit/payments/rf.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

using laskuri::parse_script;
using laskuri::RunLines;
using laskuri::ScriptRequest;
using Kind = ScriptRequest::Kind;
using ScriptTest = testing_support::TempDirTest;

// ---- The command line -------------------------------------------------------

struct BadCase {
  // The views hold no bytes of their own; they point into the literals of the table below, which
  // last as long as the program.
  std::vector<std::string_view> args;
  // The message without the leading "laskuri: ", which the test puts in front.
  std::string error;
};

class Refused : public ::testing::TestWithParam<BadCase> {};

TEST_P(Refused, IsOneLineNamingTheArgument) {
  const BadCase& c = GetParam();
  // A faulty command line still counts as a script, so its mistake is reported as one and not
  // taken for something else.
  ASSERT_TRUE(laskuri::is_script(c.args));
  const ScriptRequest r = parse_script(c.args);
  EXPECT_EQ(r.kind, Kind::kBad);
  EXPECT_EQ(r.error, "laskuri: " + c.error);
}

// The digits are counted, not the value: twenty digits are refused even when they amount to 1.
// First and last are compared as numbers, since as text "9" would sort after "10". An escape byte
// appears in the message as the four characters \x1b.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        BadCase{{"--run"}, "--run needs the first and the last base number"},
        BadCase{{"--run", "1"}, "--run needs the first and the last base number"},
        BadCase{{"--run", "", "2"}, "the first base number '' is not 1 to 19 digits"},
        BadCase{{"--run", "1a", "2"}, "the first base number '1a' is not 1 to 19 digits"},
        BadCase{{"--run", "+1", "2"}, "the first base number '+1' is not 1 to 19 digits"},
        BadCase{{"--run", "-1", "2"}, "the first base number '-1' is not 1 to 19 digits"},
        BadCase{{"--run", " 1", "2"}, "the first base number ' 1' is not 1 to 19 digits"},
        BadCase{{"--run", "1.5", "2"}, "the first base number '1.5' is not 1 to 19 digits"},
        BadCase{{"--run", "1E3", "2"}, "the first base number '1E3' is not 1 to 19 digits"},
        BadCase{{"--run", "\xD9\xA1", "2"}, "the first base number '\xD9\xA1' is not 1 to 19 digits"},
        BadCase{{"--run", "1", "00000000000000000001"},
                "the last base number '00000000000000000001' is not 1 to 19 digits"},
        BadCase{{"--run", "1", "\x1B[2J"}, "the last base number '\\x1b[2J' is not 1 to 19 digits"},
        BadCase{{"--run", "10", "9"}, "the last base number '9' is below the first '10'"},
        BadCase{{"--run", "1", "2", "--output"}, "--output needs a file name"},
        BadCase{{"--run", "1", "2", "--output", ""}, "--output needs a file name"},
        BadCase{{"--run", "1", "2", "--output", "a", "--output", "b"}, "--output is given twice"},
        BadCase{{"--run", "1", "2", "--rf", "--rf"}, "--rf is given twice"},
        BadCase{{"--run", "1", "2", "--RF"}, "unknown option '--RF' for --run"},
        BadCase{{"--run", "1", "2", "--output=a"}, "unknown option '--output=a' for --run"},
        BadCase{{"--run", "1", "2", "3"}, "unexpected argument '3' after --run FIRST LAST"},
        BadCase{{"--run", "1", "2", "-"}, "unexpected argument '-' after --run FIRST LAST"},
        BadCase{{"--check"}, "--check needs at least one reference"}));

// The first base number stays text, so its leading zeros survive, while the count comes from the
// values: 100 - 99 + 1 = 2.
TEST(Parse, TakesARunWithItsOptionsInEitherOrder) {
  const ScriptRequest a = parse_script({"--run", "0099", "0100", "--rf", "--output", "refs.txt"});
  EXPECT_EQ(a.kind, Kind::kRun);
  EXPECT_EQ(a.first, "0099");
  EXPECT_EQ(a.count, 2u);
  EXPECT_EQ(a.output, "refs.txt");
  EXPECT_TRUE(a.rf);
  const ScriptRequest b = parse_script({"--run", "5", "5", "--output", "--rf"});
  EXPECT_EQ(b.count, 1u);
  EXPECT_EQ(b.output, "--rf");  // the file's name, as given
  EXPECT_FALSE(b.rf);
  // The widest run there is: 19 nines from 0, 10^19 references.
  const ScriptRequest c = parse_script({"--run", "0", "9999999999999999999"});
  // 10^19 fits an unsigned 64-bit count, whose limit is about 1.8 * 10^19, but would overflow a
  // signed one.
  EXPECT_EQ(c.count, 10'000'000'000'000'000'000u);
  EXPECT_FALSE(c.output.has_value());
}

// Nothing after --check is read as an option, so "--rf" and even an empty argument become
// references to be judged. The last three lines show that only the first argument decides whether
// this is a script.
TEST(Parse, TakesEveryArgumentAfterCheckAsAReference) {
  const ScriptRequest r = parse_script({"--check", "1234561", "--rf", ""});
  EXPECT_EQ(r.kind, Kind::kCheck);
  EXPECT_EQ(r.references, (std::vector<std::string>{"1234561", "--rf", ""}));
  EXPECT_FALSE(laskuri::is_script({}));
  EXPECT_FALSE(laskuri::is_script({"--help"}));
  EXPECT_FALSE(laskuri::is_script({"1", "--run"}));
}

// ---- The lines of a run ---------------------------------------------------------

std::string whole_run(const std::string& first, std::uint64_t count, bool rf, std::size_t block = 64 * 1024) {
  RunLines lines(first, count, rf);
  std::string all;
  std::string part;
  for (bool more = true; more;) {
    // Emptied before each call, so that the two checks below measure this block alone.
    part.clear();
    more = lines.fill(part, block);
    // A block may exceed the size asked for, because lines are kept whole, and only the last one
    // may fall short. With size 7 the line "10003" and its line end fill a block exactly.
    EXPECT_TRUE(part.size() >= block || !more) << "a block short of its size before the end";
    // An empty block would make substr throw, so the call that delivers the last line must itself
    // report that no more follows.
    EXPECT_EQ(part.substr(part.size() - 2), "\r\n") << "a block that ends inside a line";
    all += part;
  }
  return all;
}

struct RunCase {
  std::string first, last;
  std::uint64_t count;
};

// The temporary directory's class is already a test fixture, so the parameter comes in through the
// interface class, which brings no second fixture base.
class SameAsTheDialogue : public ScriptTest, public ::testing::WithParamInterface<RunCase> {
 protected:
  // The same two base numbers typed into the dialogue, to a file.
  static std::string dialogue_file(const RunCase& c) {
    testing_support::ProgramRun<laskuri::Dialogue> l;
    l.answer({c.first + "\r", c.last + "\r", "t", "refs.txt\r", "k\r"});
    EXPECT_EQ(l.go(), testing_support::Outcome::kEnded);
    // The dialogue is given the name in small letters, but the file it makes is found in capitals.
    return bytes("REFS.TXT");
  }
};

TEST_P(SameAsTheDialogue, RunWritesTheFileRunsBytes) {
  const RunCase& c = GetParam();
  const ScriptRequest r = parse_script({"--run", c.first, c.last});
  ASSERT_EQ(r.kind, Kind::kRun);
  EXPECT_EQ(r.count, c.count);
  const std::string expected = dialogue_file(c);
  // An empty file would mean that the dialogue run itself went wrong, which is better told here
  // than as a difference in bytes.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(whole_run(r.first, r.count, false), expected);
  // In blocks of any size, the same bytes.
  EXPECT_EQ(whole_run(r.first, r.count, false, 7), expected);
}

// Each count is last - first + 1. Several runs cross a change in the number of digits: 9999990 to
// 10000010 has 10 lines from seven-digit numbers and 11 from eight-digit ones, 21 in all.
INSTANTIATE_TEST_SUITE_P(
    Edges, SameAsTheDialogue,
    ::testing::Values(RunCase{"1000", "1099", 100},             // the typical use
                      RunCase{"0099", "0120", 22},              // leading zeros: the first line only
                      RunCase{"0", "12", 13},                   // from zero
                      RunCase{"00000", "00001", 2},
                      RunCase{"5", "5", 1},                     // one line
                      RunCase{"9999990", "10000010", 21},       // past ten million, still consecutive
                      RunCase{"99999990", "100000009", 20},     // a ninth digit
                      RunCase{"9999999999999999990", "9999999999999999999", 10},  // 19 digits
                      RunCase{"999999999999999990", "1000000000000000009", 20},   // to 19 digits
                      RunCase{"1", "32000", 32000}));           // the dialogue's longest

TEST(RunLines, RfLinesAreTheRfReferencesOfTheFinnishLines) {
  const std::pair<std::string, std::uint64_t> runs[] = {
      {"0099", 30}, {"0", 25}, {"9999990", 30}, {"9999999999999999900", 100}, {"123456", 20000}};
  for (const auto& [first, count] : runs) {
    const std::string finnish = whole_run(first, count, false);
    std::string expected;
    for (std::size_t at = 0; at < finnish.size();) {
      // Every run ends in "\r\n", which whole_run checks, so the search finds an end for each line
      // and the loop stops exactly at the end of the text.
      const std::size_t end = finnish.find("\r\n", at);
      expected += kit::rf_of_finnish(finnish.substr(at, end - at)) + "\r\n";
      at = end + 2;
    }
    EXPECT_EQ(whole_run(first, count, true), expected) << first;
    // Five bytes are fewer than any RF line has, so even a single line goes past the size asked
    // for.
    EXPECT_EQ(whole_run(first, count, true, 5), expected) << first;
  }
}

TEST(RunLines, GoPastTheDialoguesLimitInTheSameSteps) {
  // 10^6 references from 1: the reference rule step by step, compared line
  // by line (the dialogue stops at 32000).
  const std::string run = whole_run("1", 1'000'000, false);
  std::string expected;
  expected.reserve(run.size());
  std::string base = "1";
  for (int k = 0; k < 1'000'000; ++k) {
    expected += kit::reference_of(base) + "\r\n";
    base = kit::successor(base);
  }
  // Compared as a plain truth value, so that a failure does not print two texts of several
  // megabytes.
  EXPECT_TRUE(run == expected);
  // The weights 7, 3, 1 run from the right, so the 1 of 1000000 is multiplied by 7. 3 more make
  // 10, and the check digit is 3.
  EXPECT_EQ(run.substr(run.size() - 10), "1000000" "3\r\n");
}

// ---- Writing ------------------------------------------------------------------

struct Written {
  int status;
  std::string err;
};

// run_script with standard output on `fd` and its messages kept.
Written script(std::vector<std::string_view> args, int fd) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* err = open_memstream(&text, &size);
  Written w;
  w.status = laskuri::run_script(parse_script(args), fd, err);
  // Closing comes first: only then are the text and its size up to date. The buffer belongs to the
  // caller, hence the free below.
  std::fclose(err);
  w.err.assign(text, size);
  std::free(text);
  return w;
}

TEST_F(ScriptTest, OutputReplacesTheFileAsTheShellDoes) {
  // The old content is far longer than the two new lines, so a file that was overwritten but not
  // cut short would show leftover bytes.
  put("refs.txt", std::string(100000, 'x'));
  // With --output nothing should go to standard output; the descriptor -1 makes any write to it
  // fail.
  const Written w = script({"--run", "1000", "1001", "--output", "refs.txt"}, -1);
  EXPECT_EQ(w.status, 0);
  EXPECT_EQ(w.err, "");
  EXPECT_EQ(bytes("refs.txt"), "10003\r\n10016\r\n");
  EXPECT_FALSE(std::filesystem::exists("REFS.TXT"));  // the name exactly as given
}

// The cause is the system's own text for the error, so the two cases differ: a directory that does
// not exist, and a name that is itself a directory.
TEST_F(ScriptTest, AFileThatCannotBeMadeIsOneLineWithTheCause) {
  const Written missing = script({"--run", "1", "2", "--output", "nope/refs.txt"}, -1);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "laskuri: cannot create 'nope/refs.txt': No such file or directory\n");
  const Written directory = script({"--run", "1", "2", "--output", "."}, -1);
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.err, "laskuri: cannot create '.': Is a directory\n");
}

TEST_F(ScriptTest, AWriteErrorOnStandardOutputIsOneLineWithTheCause) {
  // This device opens normally and fails each write with "no space left", so the error comes from
  // writing, not from opening.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const Written run = script({"--run", "1", "99999"}, full);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "laskuri: cannot write to standard output: No space left on device\n");
  // This reference is valid and would give status 0, so the 1 comes from the failed write alone.
  const Written check = script({"--check", "1234561"}, full);
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, "laskuri: cannot write to standard output: No space left on device\n");
  ::close(full);
}

TEST_F(ScriptTest, APipeWhoseReaderHasGoneEndsTheRunQuietly) {
  // Otherwise the first write would end the test program by signal; ignored, it fails with an
  // error that run_script can see.
  std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  // The reading end has to be closed by now. With it open and nobody reading, the pipe would fill
  // up and the write would wait for ever. Unlike a full device, a reader that has gone gives
  // status 1 without a message.
  const Written w = script({"--run", "1", "9999999"}, ends[1]);
  ::close(ends[1]);
  EXPECT_EQ(w.status, 1);
  EXPECT_EQ(w.err, "");
}

TEST_F(ScriptTest, CheckPrintsAVerdictALineAndFailsOnAnyInvalidOne) {
  const std::string out_name = (dir() / "out").string();
  const auto checked = [&](std::vector<std::string_view> args) {
    // O_TRUNC empties the file for each call, so a shorter output cannot keep lines of the one
    // before.
    const int fd = ::open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const Written w = script(args, fd);
    ::close(fd);
    return std::make_pair(w.status, bytes(out_name));
  };
  // References are printed in a uniform way: a Finnish one in groups of five digits from the
  // right, an RF one in capitals. The check digit of 1234561 follows from 42 + 15 + 4 + 21 + 6 + 1
  // = 89, which lacks 1 to 90.
  EXPECT_EQ(checked({"--check", "1234561", "rf18 5390 0754 7034"}),
            std::make_pair(0, std::string("12 34561\tok\nRF18 5390 0754 7034\tok\n")));
  // A single invalid reference is enough for status 1, but the others still get their lines, in
  // the order given.
  EXPECT_EQ(checked({"--check", "1234561", "1234562", "\x1B[2J"}),
            std::make_pair(1, std::string("12 34561\tok\n"
                                          "12 34562\twrong check digit: 7-3-1 gives 1\n"
                                          "\\x1b[2J\tnot a reference: a Finnish one has only digits, "
                                          "an RF one starts with RF\n")));
}

}  // namespace
