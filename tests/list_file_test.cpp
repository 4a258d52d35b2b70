// File number 1 on real files in a temporary directory: reading lines,
// writing in blocks, failures from the file system (a real file size limit
// too) with their causes, writes that block and the break, names found
// ignoring case, the screen device, a list that changes under its reader
// and the user's stop while it is read.
#include "kit/channels/list_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/channels/console.h"
#include "kit/model/break.h"
#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"
#include "support/failure_of.h"
#include "support/later.h"
#include "support/scripted.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::failure_of;

// A console, the failure causes and file number 1, working in a fresh
// temporary directory that is the current one during the test.
class ListFileTest : public testing_support::TempDirTest {
 protected:
  std::vector<std::string> all_lines() {
    std::vector<std::string> lines;
    while (!file.eof()) lines.push_back(file.read_file_line());
    return lines;
  }

  testing_support::ScriptedKeys keys;
  testing_support::RecordingPresenter presenter;
  kit::BreakFlag brk;
  kit::Console console{keys, presenter, brk};
  kit::FailureCauses causes;
  kit::ListFile file{console, &causes};
};

struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class ReadLine : public ListFileTest, public testing::WithParamInterface<LinesCase> {};

TEST_P(ReadLine, GivesTheLinesThenTheEnd) {
  put("data.txt", GetParam().bytes);
  file.open_read("data.txt");
  EXPECT_EQ(all_lines(), GetParam().lines);
  EXPECT_EQ(failure_of([&] { file.read_file_line(); }), 62);
}

// The search for a line stops behind the first line that is the one sought,
// and the lines after it read on from there, in every case of the table.
TEST_P(ReadLine, SearchStopsBehindTheFirstLineSought) {
  put("data.txt", GetParam().bytes);
  const std::vector<std::string>& lines = GetParam().lines;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::size_t first = 0;
    while (lines[first] != lines[k]) ++first;
    file.open_read("data.txt");
    EXPECT_TRUE(file.find_line(lines[k])) << k;
    EXPECT_EQ(all_lines(), std::vector<std::string>(lines.begin() + first + 1, lines.end())) << k;
    file.close();
  }
  file.open_read("data.txt");
  EXPECT_FALSE(file.find_line("not in any of them"));
  EXPECT_TRUE(file.eof());
}

const std::string kLong(200000, 'x');
// A line whose CR is the last byte of the first buffer load, its LF the first of the next.
const std::string kSplit(64 * 1024 - 1, 's');

INSTANTIATE_TEST_SUITE_P(
    Contents, ReadLine,
    testing::Values(
        LinesCase{"CrLf", "10003\r\n10016\r\n", {"10003", "10016"}},
        LinesCase{"LoneCr", "a\rb\r", {"a", "b"}},
        LinesCase{"LoneLfStaysInTheText", "a\nb\r\nc", {"a\nb", "c"}},
        LinesCase{"OneLfAfterTheCr", "a\r\n\nb", {"a", "\nb"}},
        LinesCase{"EmptyLines", "\r\n\r\r\n", {"", "", ""}},
        LinesCase{"NulDropped", std::string("a\0b\r\n\0", 6), {"ab", ""}},
        LinesCase{"EndOfDataCharacter", "a\r\nb\x1a" "c\r\n", {"a", "b"}},
        LinesCase{"EndOfDataCharacterAtLineStart", "a\r\n\x1a" "b", {"a"}},
        LinesCase{"UnterminatedLastLine", "a\r\nbc", {"a", "bc"}},
        LinesCase{"Empty", "", {}},
        LinesCase{"HighBytesKept", "v\x84li\r\n", {"v\x84li"}},
        LinesCase{"LongLine", kLong + "\r\ny", {kLong, "y"}},
        LinesCase{"CrLfAcrossBufferLoads", kSplit + "\r\nz", {kSplit, "z"}},
        // Where a line starts, for the search that looks for a line's text
        // across many lines at once.
        LinesCase{"TextAtTheEndOfAnotherLine", "x10003\r\n10003\r\nz", {"x10003", "10003", "z"}},
        LinesCase{"LfOfItsOwnBeforeTheText", "a\r\n\n10003\r\n10003\r\n", {"a", "\n10003", "10003"}},
        LinesCase{"LoneCrBeforeTheText", "a\r10003\r\r\n10003\r", {"a", "10003", "", "10003"}},
        LinesCase{"NulBeforeWholeLines", std::string("a\0\r\n10003\r\nb\r\n", 14), {"a", "10003", "b"}}));

TEST_F(ListFileTest, WritesBytesAsTheyAreWithCrLfLineEnds) {
  put("out.txt", "old contents that must go");
  file.open_write("out.txt");
  file.write("abc");
  file.write("\x84\x94\n", true);
  file.write("", true);
  file.close();
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(bytes("out.txt"), "abc\x84\x94\n\r\n\r\n");
}

TEST_F(ListFileTest, WrittenFileReadsBack) {
  file.open_write("refs.txt");
  for (const char* line : {"10003", "10016", "10029"}) file.write(line, true);
  file.close();
  file.open_read("refs.txt");
  EXPECT_EQ(all_lines(), (std::vector<std::string>{"10003", "10016", "10029"}));
}

struct FailureCase {
  const char* name;
  std::function<void(kit::ListFile&)> action;
  int number;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class OpenFailure : public ListFileTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(OpenFailure, IsNumbered) {
  fs::create_directory("sub");
  put("plain.txt", "x");
  EXPECT_EQ(failure_of([&] { GetParam().action(file); }), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailure,
    testing::Values(
        FailureCase{"MissingFile", [](kit::ListFile& f) { f.open_read("missing.txt"); }, 53},
        FailureCase{"MissingDirectoryRead", [](kit::ListFile& f) { f.open_read("nodir/a.txt"); }, 76},
        FailureCase{"MissingDirectoryWrite", [](kit::ListFile& f) { f.open_write("nodir/a.txt"); }, 76},
        FailureCase{"MissingDeeperDirectory",
                    [](kit::ListFile& f) { f.open_write("sub/nodir/a.txt"); }, 76},
        FailureCase{"FileAsDirectory", [](kit::ListFile& f) { f.open_read("plain.txt/a"); }, 76},
        FailureCase{"ReadADirectory", [](kit::ListFile& f) { f.open_read("sub"); }, 75},
        FailureCase{"WriteADirectory", [](kit::ListFile& f) { f.open_write("SUB"); }, 75},
        FailureCase{"EmptyNameRead", [](kit::ListFile& f) { f.open_read(""); }, 64},
        FailureCase{"EmptyNameWrite", [](kit::ListFile& f) { f.open_write(""); }, 64},
        FailureCase{"NulInName", [](kit::ListFile& f) { f.open_write(std::string("a\0b", 3)); }, 64},
        FailureCase{"NameTooLong", [](kit::ListFile& f) { f.open_write(std::string(300, 'n')); }, 64},
        FailureCase{"ScreenDeviceIsNotForReading", [](kit::ListFile& f) { f.open_read("SCRN:"); }, 64},
        FailureCase{"AlreadyOpenForReading",
                    [](kit::ListFile& f) {
                      f.open_read("plain.txt");
                      f.open_read("plain.txt");
                    },
                    55},
        FailureCase{"AlreadyOpenForWriting",
                    [](kit::ListFile& f) {
                      f.open_write("new.txt");
                      f.open_read("plain.txt");
                    },
                    55},
        FailureCase{"ScreenDeviceAlreadyOpen",
                    [](kit::ListFile& f) {
                      f.open_write("SCRN:");
                      f.open_write("new.txt");
                    },
                    55}));

TEST_F(ListFileTest, FullDiskIsReportedByTheCloseAndTheFileIsClosed) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  file.open_write("/dev/full");
  file.write("10003", true);  // buffered: the device has not seen it yet
  EXPECT_EQ(failure_of([&] { file.close(); }), 61);
  EXPECT_FALSE(file.is_open());
  file.close();  // nothing more to report
}

TEST_F(ListFileTest, FullDiskAtTheBufferSizeIsReportedByThatWrite) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  file.open_write("/dev/full");
  const std::string line(1000, 'x');
  int failure = 0;
  std::size_t written = 0;
  while (failure == 0 && written <= kit::ListFile::kBufferSize) {
    failure = failure_of([&] { file.write(line, true); });
    written += line.size() + 2;
  }
  EXPECT_EQ(failure, 61);
  EXPECT_GE(written, kit::ListFile::kBufferSize);
  // The file takes nothing more; closing it does not repeat the failure.
  EXPECT_EQ(failure_of([&] { file.write(line, true); }), 61);
  file.close();
  EXPECT_FALSE(file.is_open());
}

TEST_F(ListFileTest, FifoWithoutAPeerNeverBlocksTheOpen) {
  ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
  ::alarm(20);  // a regression ends the test here instead of hanging it
  file.open_read("pipe");
  file.close();
  // No reader: opening for writing fails at once instead of waiting for one.
  EXPECT_NE(failure_of([&] { file.open_write("pipe"); }), 0);
  EXPECT_FALSE(file.is_open());
  ::alarm(0);
}

TEST_F(ListFileTest, FailedOpenLeavesFileNumberOneFree) {
  EXPECT_EQ(failure_of([&] { file.open_read("missing.txt"); }), 53);
  EXPECT_FALSE(file.is_open());
  put("here.txt", "ok");
  file.open_read("here.txt");
  EXPECT_EQ(file.read_file_line(), "ok");
}

struct CauseCase {
  const char* name;
  std::function<void(kit::ListFile&)> action;  // its failures are dropped
  std::vector<std::string> causes;
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class FailureCause : public ListFileTest, public testing::WithParamInterface<CauseCase> {};

// A failure with an errno adds the file's name as given and the system's
// words to the causes, once however often it comes; a look whether a file
// is there (opening it for reading) adds nothing.
TEST_P(FailureCause, NamesTheFileAndTheSystemsWords) {
  fs::create_directory("sub");
  (void)failure_of([&] { GetParam().action(file); });
  (void)failure_of([&] { file.close(); });
  EXPECT_EQ(causes.lines(), GetParam().causes);
}

const std::string kFullLine(1000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureCause,
    testing::Values(
        CauseCase{"FullDiskAtTheClose",
                  [](kit::ListFile& f) {
                    f.open_write("/dev/full");
                    f.write("10003", true);
                  },
                  {"file /dev/full: No space left on device"}},
        CauseCase{"FullDiskToldOnce",
                  [](kit::ListFile& f) {
                    f.open_write("/dev/full");
                    for (int i = 0; i < 200; ++i) (void)failure_of([&] { f.write(kFullLine, true); });
                  },
                  {"file /dev/full: No space left on device"}},
        CauseCase{"MissingDirectory", [](kit::ListFile& f) { f.open_write("nodir/a.txt"); },
                  {"file nodir/a.txt: No such file or directory"}},
        CauseCase{"Directory", [](kit::ListFile& f) { f.open_write("SUB"); },
                  {"file SUB: Is a directory"}},
        CauseCase{"CodePageNameInUtf8", [](kit::ListFile& f) { f.open_write("nodir/v\x84li"); },
                  {"file nodir/v\xc3\xa4li: No such file or directory"}},
        CauseCase{"ControlCharactersShownAsQuestionMarks",
                  [](kit::ListFile& f) { f.open_write("nodir/\x1b[2J\a"); },
                  {"file nodir/?[2J?: No such file or directory"}},
        CauseCase{"MissingFileForReading", [](kit::ListFile& f) { f.open_read("missing.txt"); }, {}},
        CauseCase{"EmptyName", [](kit::ListFile& f) { f.open_write(""); }, {}},
        CauseCase{"WrittenWhole",
                  [](kit::ListFile& f) {
                    f.open_write("refs.txt");
                    f.write("10003", true);
                  },
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListFileTest, NameIsFoundIgnoringCase) {
  put("refs.txt", "10003\r\n");
  file.open_read("REFS.TXT");
  EXPECT_EQ(file.read_file_line(), "10003");
}

TEST_F(ListFileTest, NewFileInAFoundDirectoryIsCreatedUnderTheNameAsGiven) {
  fs::create_directory("sub");
  file.open_write("SUB/REFS.TXT");
  file.write("10003", true);
  file.close();
  EXPECT_EQ(bytes("sub/REFS.TXT"), "10003\r\n");
  EXPECT_FALSE(fs::exists("SUB"));
}

TEST_F(ListFileTest, ExistingFileIsRewrittenUnderItsOwnName) {
  fs::create_directory("sub");
  put("sub/refs.txt", "old");
  file.open_write("Sub/Refs.Txt");
  file.write("new");
  file.close();
  EXPECT_EQ(bytes("sub/refs.txt"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator("sub"), fs::directory_iterator()), 1);
}

// A new file is made only where no name is: a file that came after a look
// found nothing, or a link to nothing, is left as it is.
TEST_F(ListFileTest, NewFileIsMadeOnlyWhereNoNameIs) {
  put("REFS.TXT", "someone's\r\n");
  ASSERT_EQ(::mkdir("elsewhere", 0700), 0);
  ASSERT_EQ(::symlink("elsewhere/refs.txt", "LINK.TXT"), 0);
  for (const char* name : {"REFS.TXT", "LINK.TXT"}) {
    EXPECT_FALSE(file.open_new(name)) << name;
    EXPECT_FALSE(file.is_open());
  }
  EXPECT_EQ(bytes("REFS.TXT"), "someone's\r\n");
  EXPECT_FALSE(fs::exists("elsewhere/refs.txt"));
  EXPECT_TRUE(file.open_new("NEW.TXT"));
  file.write("10003", true);
  file.close();
  EXPECT_EQ(bytes("NEW.TXT"), "10003\r\n");
}

TEST_F(ListFileTest, ExactMatchComesFirstAndSeveralMatchesFindNone) {
  put("refs.txt", "small");
  put("REFS.TXT", "capital");
  put("Refs.Txt", "mixed");
  file.open_read("REFS.TXT");
  EXPECT_EQ(file.read_file_line(), "capital");
  file.close();
  EXPECT_EQ(failure_of([&] { file.open_read("rEFS.TXT"); }), 53);
}

TEST_F(ListFileTest, CodePageNameBecomesUtf8) {
  // 0x84 is the small a umlaut in code page 437.
  file.open_write("v\x84li.txt");
  file.write("x");
  file.close();
  EXPECT_TRUE(fs::exists("v\xc3\xa4li.txt"));
  file.open_read("V\x84LI.TXT");
  EXPECT_EQ(file.read_file_line(), "x");
}

TEST_F(ListFileTest, ScreenDeviceWritesOnTheConsole) {
  file.open_write("SCRN:");
  file.write("10003");
  file.write(" 10016", true);
  file.write("x");
  EXPECT_EQ(testing_support::cells_text(console.screen(), 1, 1, 12), "10003 10016 ");
  EXPECT_EQ(testing_support::cells_text(console.screen(), 2, 1, 2), "x ");
  file.close();
  EXPECT_FALSE(file.is_open());
  EXPECT_FALSE(fs::exists("SCRN:"));
}

int open_descriptors() {
  int count = 0;
  DIR* d = ::opendir("/proc/self/fd");
  while (d && ::readdir(d)) ++count;
  if (d) ::closedir(d);
  return count;
}

TEST_F(ListFileTest, EndingWithAnOpenFileClosesIt) {
  const int before = open_descriptors();
  {
    kit::ListFile other(console);
    other.open_write("left.txt");
    other.write("kept", true);
  }
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(bytes("left.txt"), "kept\r\n");
}

// ---- Writing in blocks --------------------------------------------------

// The lines 10000, 10001, ... each with its CR LF: 7 bytes a line.
std::string numbered_lines(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += std::to_string(10000 + i) + "\r\n";
  return out;
}

void write_numbered(kit::ListFile& file, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) file.write(std::to_string(10000 + i), true);
}

TEST_F(ListFileTest, LinesGoToTheFileInBlocksOfTheBufferSize) {
  const std::size_t per_block = (kit::ListFile::kBufferSize + 6) / 7;  // the line that fills the buffer
  file.open_write("refs.txt");
  write_numbered(file, 0, 100);
  EXPECT_EQ(fs::file_size("refs.txt"), 0u);
  write_numbered(file, 100, per_block);
  EXPECT_EQ(fs::file_size("refs.txt"), per_block * 7);
  write_numbered(file, per_block, per_block + 100);
  EXPECT_EQ(fs::file_size("refs.txt"), per_block * 7);
  file.close();
  EXPECT_EQ(bytes("refs.txt"), numbered_lines(per_block + 100));
}

TEST_F(ListFileTest, BreakPutsTheLinesWrittenSoFarIntoTheFileBeforeTheEnd) {
  file.open_write("refs.txt");
  write_numbered(file, 0, 3);
  file.check_break();  // no break: nothing happens
  EXPECT_EQ(fs::file_size("refs.txt"), 0u);
  brk.raise(kit::BreakKind::kSignal);
  EXPECT_THROW(file.check_break(), kit::BreakOutcome);
  EXPECT_EQ(bytes("refs.txt"), numbered_lines(3));
  EXPECT_EQ(console.screen().row_text(1), std::string(80, ' '));  // a signal adds nothing
}

// ---- A file that cannot take the whole run ---------------------------------

struct LimitCase {
  const char* name;
  rlim_t limit;       // the file size limit, bytes
  std::size_t lines;  // written, 7 bytes each, then closed
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class FileSizeLimit : public ListFileTest, public testing::WithParamInterface<LimitCase> {};

// The run in a child under a real RLIMIT_FSIZE, with SIGXFSZ ignored as the
// programs have it: the failure is 61, and the file ends after its last
// whole line, never in half a reference.
TEST_P(FileSizeLimit, CutsTheFileBackToItsLastWholeLine) {
  const LimitCase& c = GetParam();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{c.limit, c.limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
    const int failure = failure_of([&] {
      file.open_write("refs.txt");
      write_numbered(file, 0, c.lines);
      file.close();
    });
    ::_exit(failure);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 61);
  EXPECT_EQ(bytes("refs.txt"), numbered_lines(c.limit / 7));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FileSizeLimit,
    testing::Values(
        LimitCase{"ReachedAtTheClose", 1000, 1000},
        LimitCase{"ReachedAtTheBufferSize", 100000, 32000},
        LimitCase{"ReachedAtALineEnd", 700, 200},
        LimitCase{"NoWholeLineFits", 5, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Writes that block -----------------------------------------------------

// A FIFO whose reader never reads, with a pipe of one page.
class StuckReader : public ListFileTest {
 protected:
  void SetUp() override {
    ListFileTest::SetUp();
    ::alarm(20);  // a write that never ends kills the test instead of hanging it
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    reader_ = ::open("fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader_, 0);
    ::fcntl(reader_, F_SETPIPE_SZ, 4096);
  }
  void TearDown() override {
    ::close(reader_);
    ::alarm(0);
    ListFileTest::TearDown();
  }
  std::string drain() {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(reader_, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    return got;
  }
  int reader_ = -1;
};

struct BlockedCase {
  const char* name;
  std::function<void(kit::ListFile&)> action;  // blocks until the break
  bool closed;                              // file number 1 is free afterwards
};

void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.name; }

class BlockedWrite : public StuckReader, public testing::WithParamInterface<BlockedCase> {};

TEST_P(BlockedWrite, EndsOnABreakLikeTheConsole) {
  file.open_write("fifo");
  std::thread breaker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    brk.raise(kit::BreakKind::kSignal);
  });
  bool ended = false;
  try {
    GetParam().action(file);
  } catch (const kit::BreakOutcome&) {
    ended = true;
  }
  breaker.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(console.screen().row_text(1), std::string(80, ' '));  // a signal adds nothing
  EXPECT_EQ(file.is_open(), !GetParam().closed);
  // What got through is the start of the run.
  const std::string got = drain();
  EXPECT_EQ(got, numbered_lines(100000).substr(0, got.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Where, BlockedWrite,
    testing::Values(
        BlockedCase{"AtTheBufferSize", [](kit::ListFile& f) { write_numbered(f, 0, 100000); }, false},
        BlockedCase{"AtTheClose",
                    [](kit::ListFile& f) {
                      write_numbered(f, 0, 2000);
                      f.close();
                    },
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StuckReader, FlushAtTheEndGivesUpAndSaysNothing) {
  {
    kit::ListFile ending(console, nullptr, std::chrono::milliseconds(50));
    ending.open_write("fifo");
    write_numbered(ending, 0, 2000);  // 14000 bytes, more than the pipe holds
  }
  EXPECT_EQ(console.screen().row_text(1), std::string(80, ' '));
  const std::string got = drain();
  EXPECT_EQ(got, numbered_lines(2000).substr(0, 4096));
  char byte;
  EXPECT_EQ(::read(reader_, &byte, 1), 0);  // the writer has closed
}

}  // namespace

// ---- Reading: long lines and a silent writer -------------------------------

namespace {

// A line cut short is never the one sought, whether it lies within the
// buffer or crosses its end.
TEST_F(ListFileTest, SearchPassesOverLinesCutShort) {
  put("cut.txt", "12345678901\r\n" + std::string(70000, '1') + "\r\n12345678\r\nlast\r\n");
  file.open_read("cut.txt");
  EXPECT_TRUE(file.find_line("12345678", 8));
  EXPECT_FALSE(file.last_line_cut());
  EXPECT_EQ(file.read_file_line(8), "last");
  file.close();
  file.open_read("cut.txt");
  EXPECT_FALSE(file.find_line("1111111111", 8));
}

TEST_F(ListFileTest, LineLongerThanAllowedIsCutAndTheRestReadPast) {
  // Across several buffer loads, NUL bytes inside, then a short line.
  put("big.txt", std::string(150000, 'a') + std::string(1, '\0') + "b\r\n10003\r\n");
  file.open_read("big.txt");
  EXPECT_EQ(file.read_file_line(8), "aaaaaaaa");
  EXPECT_TRUE(file.last_line_cut());
  EXPECT_EQ(file.read_file_line(8), "10003");
  EXPECT_FALSE(file.last_line_cut());
  EXPECT_TRUE(file.eof());
}

TEST_F(ListFileTest, LineOfExactlyTheAllowedLengthIsWhole) {
  put("r.txt", "12345678\r\n");
  file.open_read("r.txt");
  EXPECT_EQ(file.read_file_line(8), "12345678");
  EXPECT_FALSE(file.last_line_cut());
}

TEST_F(ListFileTest, ReadingAFifoWhoseWriterIsSilentEndsOnABreak) {
  ASSERT_EQ(::mkfifo("list", 0600), 0);
  const int writer_end = ::open("list", O_RDWR | O_CLOEXEC);  // a writer that never writes
  ASSERT_GE(writer_end, 0);
  file.open_read("list");
  std::thread breaker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    brk.raise(kit::BreakKind::kSignal, SIGTERM);
  });
  EXPECT_THROW(file.eof(), kit::BreakOutcome);
  breaker.join();
  ::close(writer_end);
}

}  // namespace

// A list that never gives a line end (a file of NULs, one endless line, the
// continue-from search through either) is still broken: a regular file is
// always ready, so the break is looked at after every block read, not only
// while waiting. The file is sparse: 64 MB of NULs that take no disk.
struct EndlessCase {
  const char* name;
  char fill;  // the byte the whole file holds
  bool search;
};

void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.name; }

class EndlessList : public ListFileTest, public testing::WithParamInterface<EndlessCase> {};

TEST_P(EndlessList, EndsOnABreakBeforeTheDataEnds) {
  constexpr off_t kSize = 64 << 20;
  {
    const int fd = ::open("endless", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    if (GetParam().fill == '\0') {
      ASSERT_EQ(::ftruncate(fd, kSize), 0);
    } else {
      const std::string block(1 << 20, GetParam().fill);
      for (off_t done = 0; done < kSize; done += static_cast<off_t>(block.size()))
        ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    }
    ::close(fd);
  }
  file.open_read("endless");
  brk.raise(kit::BreakKind::kSignal, SIGTERM);
  if (GetParam().search)
    EXPECT_THROW(file.find_line("10003", 8), kit::BreakOutcome);
  else
    EXPECT_THROW(file.read_file_line(8), kit::BreakOutcome);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndlessList,
                         testing::Values(EndlessCase{"Nuls", '\0', false},
                                         EndlessCase{"OneLongLine", 'a', false},
                                         EndlessCase{"SearchThroughNuls", '\0', true},
                                         EndlessCase{"SearchThroughOneLongLine", 'a', true}),
                         [](const auto& info) { return std::string(info.param.name); });

// /dev/zero never ends at all: only the break ends its reading.
TEST_F(ListFileTest, ReadingDevZeroEndsOnABreak) {
  file.open_read("/dev/zero");
  std::thread breaker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    brk.raise(kit::BreakKind::kSignal, SIGTERM);
  });
  EXPECT_THROW(file.read_file_line(8), kit::BreakOutcome);
  breaker.join();
}

// ---- A list that changes under its reader ----------------------------------

namespace {

void append(const char* path, const std::string& more) {
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
  ::close(fd);
}

void cut(const char* path, off_t size) { ASSERT_EQ(::truncate(path, size), 0); }

// The texts of numbered_lines' lines from..to-1.
std::vector<std::string> numbered(std::size_t from, std::size_t to) {
  std::vector<std::string> lines;
  for (std::size_t i = from; i < to; ++i) lines.push_back(std::to_string(10000 + i));
  return lines;
}

// 20000 lines of 7 bytes: 140000, more than a block. The first block read
// holds this many of them whole; the next one crosses its end.
const std::string kLines = numbered_lines(20000);
const std::size_t kWholeInTheFirstBlock = kit::ListFile::kBufferSize / 7;

struct ChangeCase {
  const char* name;
  std::string at_open;          // "list" when it is opened
  std::size_t read_first;       // lines read before the change
  std::function<void()> change;
  std::vector<std::string> then;  // the lines read after it, to the end or the failure
  int failure;                    // 0: the data ends as usual
  std::string cause;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangedList : public ListFileTest, public testing::WithParamInterface<ChangeCase> {};

// A file that shrank, or grew by a line that may be half written, fails
// with 57 and its cause once the reader sees it, before any line it could
// not read whole; what was read before, and growth by whole lines, are read.
TEST_P(ChangedList, FailsWhereWhatWasReadCannotBeTrusted) {
  const ChangeCase& c = GetParam();
  put("list", c.at_open);
  file.open_read("list");
  for (std::size_t i = 0; i < c.read_first; ++i) file.read_file_line(8);
  c.change();
  std::vector<std::string> then;
  EXPECT_EQ(failure_of([&] {
              while (!file.eof()) then.push_back(file.read_file_line(8));
            }),
            c.failure);
  EXPECT_EQ(then, c.then);
  EXPECT_EQ(causes.lines(), c.cause.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.cause});
  // It stays a failure: nothing more is taken for data.
  if (c.failure) {
    EXPECT_EQ(failure_of([&] { (void)file.eof(); }), c.failure);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedList,
    testing::Values(
        ChangeCase{"ShrunkBetweenBlocksToALineEnd", kLines, 1, [] { cut("list", 100002); },
                   numbered(1, kWholeInTheFirstBlock), 57,
                   "file list: changed while it was read: it was 140000 bytes when it was opened, now 100002"},
        ChangeCase{"TruncatedToMidLineBeyondWhatWasRead", kLines, 1, [] { cut("list", 100005); },
                   numbered(1, kWholeInTheFirstBlock), 57,
                   "file list: changed while it was read: it was 140000 bytes when it was opened, now 100005"},
        // The lines read before the cut are given; the end of the data
        // finds the file shorter than what was read.
        ChangeCase{"TruncatedToMidLineWithinWhatWasRead", numbered_lines(3), 1, [] { cut("list", 10); },
                   {"10001", "10002"}, 57,
                   "file list: changed while it was read: it was 21 bytes when it was opened, now 10"},
        ChangeCase{"LineWithoutItsEndAppendedAfterTheOpen", "10003\r\n", 1, [] { append("list", "100"); },
                   {}, 57,
                   "file list: changed while it was read: it grew from 7 to 10 bytes and its last line "
                   "has no line end"},
        ChangeCase{"LineWithoutItsEndAppendedBeforeAnythingWasRead", "10003\r\n", 0,
                   [] { append("list", "100"); }, {"10003"}, 57,
                   "file list: changed while it was read: it grew from 7 to 10 bytes and its last line "
                   "has no line end"},
        ChangeCase{"WholeLinesAppendedAfterTheOpenAreRead", "10003\r\n", 1,
                   [] { append("list", "10016\r\n10029\r\n"); }, {"10016", "10029"}, 0, ""},
        ChangeCase{"WholeLinesAppendedBeyondTheFirstBlockAreRead", kLines, 1,
                   [] { append("list", "99999\r\n"); },
                   [] {
                     std::vector<std::string> v = numbered(1, 20000);
                     v.push_back("99999");
                     return v;
                   }(),
                   0, ""},
        ChangeCase{"LineWithoutItsEndThereAtTheOpenIsTheLastLine", "10003\r\n100", 0, [] {},
                   {"10003", "100"}, 0, ""},
        ChangeCase{"LineWithoutItsEndAtTheOpenEndedLaterIsRead", "10003\r\n100", 1,
                   [] { append("list", "16\r\n"); }, {"10016"}, 0, ""},
        ChangeCase{"LineWithoutItsEndAtTheOpenGrownStillWithoutItsEnd", "10003\r\n100", 1,
                   [] { append("list", "1"); }, {}, 57,
                   "file list: changed while it was read: it grew from 10 to 11 bytes and its last line "
                   "has no line end"},
        // Another file under the name: the one opened is read to its end.
        ChangeCase{"ReplacedUnderItsNameReadsOn", numbered_lines(3), 1,
                   [] {
                     ASSERT_EQ(::close(::open("new", O_WRONLY | O_CREAT | O_CLOEXEC, 0600)), 0);
                     append("new", "99999\r\n");
                     fs::rename("new", "list");
                   },
                   {"10001", "10002"}, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListFileTest, GrownThenCutBelowWhatWasReadIsAChangeToo) {
  put("list", "10003\r\n");
  file.open_read("list");
  append("list", "10016\r\n10029\r\n");
  EXPECT_EQ(file.read_file_line(), "10003");
  cut("list", 14);
  EXPECT_EQ(failure_of([&] {
              while (!file.eof()) file.read_file_line();
            }),
            57);
  EXPECT_EQ(causes.lines(),
            std::vector<std::string>{"file list: changed while it was read: 21 bytes of it were read, now it is 14"});
}

// A FIFO has no size: what its writer gave is read as it came, a last line
// without its end too.
TEST_F(ListFileTest, FifoIsReadAsItComes) {
  ASSERT_EQ(::mkfifo("list", 0600), 0);
  ::alarm(20);
  file.open_read("list");
  const int writer = ::open("list", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string bytes = "10003\r\n100";
  ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(writer);
  EXPECT_EQ(all_lines(), (std::vector<std::string>{"10003", "100"}));
  EXPECT_EQ(causes.lines(), std::vector<std::string>{});
  ::alarm(0);
}

// ---- The user's stop while the list is read --------------------------------

struct StopCase {
  const char* name;
  const char* source;  // "/dev/zero", "fifo": its writer silent, "nuls": 64 MB of NULs in a file
  bool watched;        // the console watches for the stop
  bool esc;            // Esc is typed
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopWhileReading : public ListFileTest, public testing::WithParamInterface<StopCase> {};

// Waiting for a FIFO, or reading past a line that never ends, ends on Esc
// with the user stop when the console watches for it; otherwise only the
// break ends it, and the Esc stays for the dialogue.
TEST_P(StopWhileReading, EndsOnTheStopWhenWatchedElseOnTheBreak) {
  const StopCase& c = GetParam();
  int writer_end = -1;
  std::string path = c.source;
  if (path == "fifo") {
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    writer_end = ::open("fifo", O_RDWR | O_CLOEXEC);  // a writer that never writes
    ASSERT_GE(writer_end, 0);
  } else if (path == "nuls") {
    const int fd = ::open("nuls", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 64 << 20), 0);
    ::close(fd);
  }
  file.open_read(path);
  if (c.esc) keys.esc();
  console.watch_for_stop(c.watched);
  const bool stops = c.watched && c.esc;
  int failure = 0;
  bool broken = false;
  {
    // Where the stop should end it, the break comes only after a long while.
    const testing_support::Later guard(std::chrono::milliseconds(stops ? 10000 : 200),
                                       [&] { brk.raise(kit::BreakKind::kSignal, SIGTERM); });
    try {
      failure = failure_of([&] {
        while (!file.eof()) file.read_file_line(8);
      });
    } catch (const kit::BreakOutcome&) {
      broken = true;
    }
  }
  console.watch_for_stop(false);
  EXPECT_EQ(failure, stops ? 99 : 0);
  EXPECT_EQ(broken, !stops);
  EXPECT_EQ(keys.empty(), !c.esc || stops) << "the Esc is the stop's, or stays typed ahead";
  EXPECT_EQ(causes.lines(), std::vector<std::string>{});
  if (writer_end >= 0) ::close(writer_end);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopWhileReading,
    testing::Values(StopCase{"DevZeroOnEsc", "/dev/zero", true, true},
                    StopCase{"DevZeroOnTheBreak", "/dev/zero", true, false},
                    StopCase{"DevZeroNotWatchedOnTheBreak", "/dev/zero", false, true},
                    StopCase{"SilentFifoOnEsc", "fifo", true, true},
                    StopCase{"SilentFifoOnTheBreak", "fifo", true, false},
                    StopCase{"SilentFifoNotWatchedOnTheBreak", "fifo", false, true},
                    StopCase{"NulsInAFileOnEsc", "nuls", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines at hand are read whatever is typed, a line that crosses a block's
// end too: the keys typed ahead, an Esc among them, are the dialogue's.
TEST_F(ListFileTest, LinesAtHandLeaveTheKeysTypedAhead) {
  put("list", kLines);
  file.open_read("list");
  keys.type("a").esc();
  console.watch_for_stop(true);
  EXPECT_EQ(all_lines(), numbered(0, 20000));
  console.watch_for_stop(false);
  EXPECT_EQ(console.read_key(), "a");
  EXPECT_EQ(console.read_key(), "\x1b");
}

}  // namespace
