// File number 1 on real files in a temporary directory: reading lines,
// writing in blocks, failures from the file system (a real file size limit
// too), writes that block and the break, names found ignoring case, and the
// screen device.
#include "kit/channels/textfile.h"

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
#include "kit/model/failure.h"
#include "kit/channels/printer_channel.h"
#include "support/capturing_sink.h"
#include "support/failure_of.h"
#include "support/scripted.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::failure_of;

// A console, a printer on a capturing sink, and file number 1, working in a
// fresh temporary directory that is the current one during the test.
class FilesTest : public testing_support::TempDirTest {
 protected:
  std::vector<std::string> all_lines() {
    std::vector<std::string> lines;
    while (!files.eof()) lines.push_back(files.read_file_line());
    return lines;
  }

  // Members are built in this order and destroyed in reverse, so files goes first, while the
  // console and printer it was given still exist. These keys do not know brk; the tests raise the
  // break on it directly.
  testing_support::ScriptedKeys keys;
  testing_support::RecordingPresenter presenter;
  kit::BreakFlag brk;
  kit::Console console{keys, presenter, brk};
  testing_support::CapturingSink sink;
  kit::PrinterChannel printer{sink};
  kit::Files files{console, &printer};
};

struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class ReadLine : public FilesTest, public testing::WithParamInterface<LinesCase> {};

TEST_P(ReadLine, GivesTheLinesThenTheEnd) {
  put("data.txt", GetParam().bytes);
  files.open_read("data.txt");
  EXPECT_EQ(all_lines(), GetParam().lines);
  EXPECT_EQ(failure_of([&] { files.read_file_line(); }), 62);
}

const std::string kLong(200000, 'x');
// A line whose CR is the last byte of the first buffer load, its LF the first of the next.
const std::string kSplit(64 * 1024 - 1, 's');

// A CR ends a line and takes at most one LF with it: EmptyLines is CR LF, CR, CR LF, so three
// lines. NulDropped still gives a second, empty line, because the last NUL is data to eof()
// although it adds no text. Byte 0x1A ends the data wherever it stands, so the c after it is not
// read.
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
        LinesCase{"CrLfAcrossBufferLoads", kSplit + "\r\nz", {kSplit, "z"}}));

TEST_F(FilesTest, WritesBytesAsTheyAreWithCrLfLineEnds) {
  put("out.txt", "old contents that must go");
  files.open_write("out.txt");
  files.write("abc");
  // The LF inside the text goes out without a CR; the true adds CR LF behind it, and an empty text
  // with true gives a bare CR LF.
  files.write("\x84\x94\n", true);
  files.write("", true);
  files.close_all();
  EXPECT_FALSE(files.is_open());
  EXPECT_EQ(bytes("out.txt"), "abc\x84\x94\n\r\n\r\n");
}

TEST_F(FilesTest, WrittenFileReadsBack) {
  files.open_write("refs.txt");
  for (const char* line : {"10003", "10016", "10029"}) files.write(line, true);
  files.close_all();
  files.open_read("refs.txt");
  EXPECT_EQ(all_lines(), (std::vector<std::string>{"10003", "10016", "10029"}));
}

struct FailureCase {
  const char* name;
  std::function<void(kit::Files&)> action;
  int number;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class OpenFailure : public FilesTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(OpenFailure, IsNumbered) {
  fs::create_directory("sub");
  put("plain.txt", "x");
  EXPECT_EQ(failure_of([&] { GetParam().action(files); }), GetParam().number);
}

// 53 is for a missing last name, 76 for a part before it that is missing or no directory, 75 for a
// directory given as the file. WriteADirectory says SUB and still gets 75, since the name is
// matched to sub ignoring case.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailure,
    testing::Values(
        FailureCase{"MissingFile", [](kit::Files& f) { f.open_read("missing.txt"); }, 53},
        FailureCase{"MissingDirectoryRead", [](kit::Files& f) { f.open_read("nodir/a.txt"); }, 76},
        FailureCase{"MissingDirectoryWrite", [](kit::Files& f) { f.open_write("nodir/a.txt"); }, 76},
        FailureCase{"MissingDeeperDirectory",
                    [](kit::Files& f) { f.open_write("sub/nodir/a.txt"); }, 76},
        FailureCase{"FileAsDirectory", [](kit::Files& f) { f.open_read("plain.txt/a"); }, 76},
        FailureCase{"ReadADirectory", [](kit::Files& f) { f.open_read("sub"); }, 75},
        FailureCase{"WriteADirectory", [](kit::Files& f) { f.open_write("SUB"); }, 75},
        FailureCase{"EmptyNameRead", [](kit::Files& f) { f.open_read(""); }, 64},
        FailureCase{"EmptyNameWrite", [](kit::Files& f) { f.open_write(""); }, 64},
        FailureCase{"NulInName", [](kit::Files& f) { f.open_write(std::string("a\0b", 3)); }, 64},
        FailureCase{"NameTooLong", [](kit::Files& f) { f.open_write(std::string(300, 'n')); }, 64},
        FailureCase{"ScreenDeviceIsNotForReading", [](kit::Files& f) { f.open_read("SCRN:"); }, 64},
        FailureCase{"AlreadyOpenForReading",
                    [](kit::Files& f) {
                      f.open_read("plain.txt");
                      f.open_read("plain.txt");
                    },
                    55},
        FailureCase{"AlreadyOpenForWriting",
                    [](kit::Files& f) {
                      f.open_write("new.txt");
                      f.open_read("plain.txt");
                    },
                    55},
        FailureCase{"ScreenDeviceAlreadyOpen",
                    [](kit::Files& f) {
                      f.open_write("SCRN:");
                      f.open_write("new.txt");
                    },
                    55}));

TEST_F(FilesTest, FullDiskIsReportedByTheCloseAndTheFileIsClosed) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  files.open_write("/dev/full");
  files.write("10003", true);  // buffered: the device has not seen it yet
  EXPECT_EQ(failure_of([&] { files.close_all(); }), 61);
  EXPECT_FALSE(files.is_open());
  files.close_all();  // nothing more to report
}

TEST_F(FilesTest, FullDiskAtTheBufferSizeIsReportedByThatWrite) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  files.open_write("/dev/full");
  const std::string line(1000, 'x');
  int failure = 0;
  std::size_t written = 0;
  // Each write adds 1002 bytes, and written counts the failing line too, so it reaches the buffer
  // size only if no earlier write failed. The bound on written ends the loop when no write fails
  // at all.
  while (failure == 0 && written <= kit::Files::kBufferSize) {
    failure = failure_of([&] { files.write(line, true); });
    written += line.size() + 2;
  }
  EXPECT_EQ(failure, 61);
  EXPECT_GE(written, kit::Files::kBufferSize);
  // The file takes nothing more; closing it does not repeat the failure.
  EXPECT_EQ(failure_of([&] { files.write(line, true); }), 61);
  files.close_all();
  EXPECT_FALSE(files.is_open());
}

TEST_F(FilesTest, FifoWithoutAPeerNeverBlocksTheOpen) {
  ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
  ::alarm(20);  // a regression ends the test here instead of hanging it
  // A blocking open for reading would wait here for a writer that does not exist, so returning at
  // all is the check.
  files.open_read("pipe");
  files.close_all();
  // No reader: opening for writing fails at once instead of waiting for one.
  EXPECT_NE(failure_of([&] { files.open_write("pipe"); }), 0);
  EXPECT_FALSE(files.is_open());
  ::alarm(0);
}

TEST_F(FilesTest, FailedOpenLeavesFileNumberOneFree) {
  EXPECT_EQ(failure_of([&] { files.open_read("missing.txt"); }), 53);
  EXPECT_FALSE(files.is_open());
  put("here.txt", "ok");
  files.open_read("here.txt");
  EXPECT_EQ(files.read_file_line(), "ok");
}

TEST(FailureFromErrno, MapsEachErrorToItsNumber) {
  const struct {
    int err;
    int number;
  } cases[] = {
      {ENOENT, 53}, {ENOTDIR, 76}, {EACCES, 70}, {EPERM, 70}, {EROFS, 70},
      {ENAMETOOLONG, 64}, {EINVAL, 64}, {EILSEQ, 64}, {EISDIR, 75}, {EMFILE, 67},
      {ENFILE, 67}, {ENOSPC, 61}, {EDQUOT, 61}, {EIO, 57}, {EBUSY, 57}, {ENXIO, 57},
  };
  for (const auto& c : cases) EXPECT_EQ(kit::failure_from_errno(c.err), c.number) << c.err;
}

TEST_F(FilesTest, NameIsFoundIgnoringCase) {
  put("refs.txt", "10003\r\n");
  files.open_read("REFS.TXT");
  EXPECT_EQ(files.read_file_line(), "10003");
}

TEST_F(FilesTest, NewFileInAFoundDirectoryIsCreatedUnderTheNameAsGiven) {
  // Only the parts that exist take the spelling on disk: SUB becomes sub, while REFS.TXT has no
  // match and keeps its capitals. The last check needs a file system that tells case apart.
  fs::create_directory("sub");
  files.open_write("SUB/REFS.TXT");
  files.write("10003", true);
  files.close_all();
  EXPECT_EQ(bytes("sub/REFS.TXT"), "10003\r\n");
  EXPECT_FALSE(fs::exists("SUB"));
}

TEST_F(FilesTest, ExistingFileIsRewrittenUnderItsOwnName) {
  fs::create_directory("sub");
  put("sub/refs.txt", "old");
  files.open_write("Sub/Refs.Txt");
  files.write("new");
  files.close_all();
  EXPECT_EQ(bytes("sub/refs.txt"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator("sub"), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, ExactMatchComesFirstAndSeveralMatchesFindNone) {
  put("refs.txt", "small");
  put("REFS.TXT", "capital");
  put("Refs.Txt", "mixed");
  files.open_read("REFS.TXT");
  EXPECT_EQ(files.read_file_line(), "capital");
  files.close_all();
  // There is no exact match and three that differ in case: none is picked, and the read fails as
  // for a missing file.
  EXPECT_EQ(failure_of([&] { files.open_read("rEFS.TXT"); }), 53);
}

TEST_F(FilesTest, CodePageNameBecomesUtf8) {
  // 0x84 is the small a umlaut in code page 437.
  files.open_write("v\x84li.txt");
  files.write("x");
  files.close_all();
  EXPECT_TRUE(fs::exists("v\xc3\xa4li.txt"));
  files.open_read("V\x84LI.TXT");
  EXPECT_EQ(files.read_file_line(), "x");
}

TEST_F(FilesTest, ResolvedPathKeepsTheSlashesAsTyped) {
  fs::create_directories("a/bb");
  EXPECT_EQ(kit::resolve_path("A//BB/"), "a//bb/");
  // A and BB exist and are respelled; from NEW on nothing exists, so the rest stays as typed.
  EXPECT_EQ(kit::resolve_path("./A/BB/NEW/X"), "./a/bb/NEW/X");
  const std::string here = fs::current_path().string();
  EXPECT_EQ(kit::resolve_path(here + "/A"), here + "/a");
}

TEST_F(FilesTest, ScreenDeviceWritesOnTheConsole) {
  files.open_write("SCRN:");
  files.write("10003");
  files.write(" 10016", true);
  files.write("x");
  // Twelve columns hold the 11 characters of two writes joined on one row, then a blank. The line
  // end moves the next write to row 2 and leaves no characters of its own.
  EXPECT_EQ(testing_support::cells_text(console.screen(), 1, 1, 12), "10003 10016 ");
  EXPECT_EQ(testing_support::cells_text(console.screen(), 2, 1, 2), "x ");
  files.close_all();
  EXPECT_FALSE(files.is_open());
  EXPECT_FALSE(fs::exists("SCRN:"));
}

TEST_F(FilesTest, CloseAllClosesThePrinterToo) {
  files.open_write("out.txt");
  printer.write("a", true);
  files.close_all();
  EXPECT_FALSE(files.is_open());
  EXPECT_FALSE(printer.is_open());
  EXPECT_EQ(sink.calls.back(), "close");
}

TEST_F(FilesTest, PrinterCloseFailureIsThrownAndBothCountAsClosed) {
  sink.fail_call(3, 57);  // open, write, then the close fails
  files.open_write("out.txt");
  printer.write("a", true);
  // The printer's failure comes out of close_all(), but neither channel stays open because of it;
  // otherwise the open below would fail with 55.
  EXPECT_EQ(failure_of([&] { files.close_all(); }), 57);
  EXPECT_FALSE(files.is_open());
  EXPECT_FALSE(printer.is_open());
  files.open_write("again.txt");  // file number 1 is free again
}

// Counts the descriptors' entries together with . and .. and the descriptor opendir() itself
// holds. That surplus is the same at each call, so compare two counts and do not take one as a
// number of open files.
int open_descriptors() {
  int count = 0;
  DIR* d = ::opendir("/proc/self/fd");
  while (d && ::readdir(d)) ++count;
  if (d) ::closedir(d);
  return count;
}

TEST_F(FilesTest, EndingWithAnOpenFileClosesIt) {
  const int before = open_descriptors();
  {
    kit::Files other(console);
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
  // A line has 7 bytes only while its number has five digits, which holds for the first 90000
  // lines; sums that multiply or divide by 7 must stay within them.
  for (std::size_t i = 0; i < count; ++i) out += std::to_string(10000 + i) + "\r\n";
  return out;
}

void write_numbered(kit::Files& files, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) files.write(std::to_string(10000 + i), true);
}

TEST_F(FilesTest, LinesGoToTheFileInBlocksOfTheBufferSize) {
  // kBufferSize / 7 rounded up: a size of 65536 would give 9363 lines, 65541 bytes, where 9362
  // lines are 65534 bytes and fall short of it.
  const std::size_t per_block = (kit::Files::kBufferSize + 6) / 7;  // the line that fills the buffer
  files.open_write("refs.txt");
  write_numbered(files, 0, 100);
  EXPECT_EQ(fs::file_size("refs.txt"), 0u);
  write_numbered(files, 100, per_block);
  // The block goes out whole, with any bytes of its last line that lie beyond the buffer size, so
  // the file ends at a line end.
  EXPECT_EQ(fs::file_size("refs.txt"), per_block * 7);
  write_numbered(files, per_block, per_block + 100);
  EXPECT_EQ(fs::file_size("refs.txt"), per_block * 7);
  files.close_all();
  EXPECT_EQ(bytes("refs.txt"), numbered_lines(per_block + 100));
}

TEST_F(FilesTest, BreakPutsTheLinesWrittenSoFarIntoTheFileBeforeTheEnd) {
  files.open_write("refs.txt");
  write_numbered(files, 0, 3);
  files.check_break();  // no break: nothing happens
  EXPECT_EQ(fs::file_size("refs.txt"), 0u);
  brk.raise(kit::BreakKind::kSignal);
  EXPECT_THROW(files.check_break(), kit::ProgramEnd);
  // No close_all() comes before this: the 21 bytes are here because check_break() writes out the
  // buffer before it throws.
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

class FileSizeLimit : public FilesTest, public testing::WithParamInterface<LimitCase> {};

// The run in a child under a real RLIMIT_FSIZE, with SIGXFSZ ignored as the
// programs have it: the failure is 61, and the file ends after its last
// whole line, never in half a reference.
TEST_P(FileSizeLimit, CutsTheFileBackToItsLastWholeLine) {
  const LimitCase& c = GetParam();
  // An unprivileged process cannot raise a lowered hard limit again, so only the child takes it
  // on; the parent judges the exit status and reads the file.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{c.limit, c.limit};
    // 100 sets a failed setup apart from the failure numbers, which leave through the same exit
    // status. _exit() also keeps the child out of the fixture's TearDown(), which would remove the
    // directory the parent still reads.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
    const int failure = failure_of([&] {
      files.open_write("refs.txt");
      write_numbered(files, 0, c.lines);
      files.close_all();
    });
    ::_exit(failure);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 61);
  // The limit divided by 7, rounded down: 1000 bytes leave 142 lines (994 bytes), 100000 leave
  // 14285 (99995), 700 leave exactly 100, and 5 leave an empty file.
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
class StuckReader : public FilesTest {
 protected:
  void SetUp() override {
    // The base comes first: it makes the temporary directory current, and the FIFO belongs inside
    // it.
    FilesTest::SetUp();
    ::alarm(20);  // a write that never ends kills the test instead of hanging it
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    // Opened before any writer, because the files' open for writing fails on a FIFO without a
    // reader. O_NONBLOCK lets this open return with no writer there, and lets drain() stop at an
    // empty pipe.
    reader_ = ::open("fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader_, 0);
    ::fcntl(reader_, F_SETPIPE_SZ, 4096);
  }
  void TearDown() override {
    ::close(reader_);
    ::alarm(0);
    FilesTest::TearDown();
  }
  // Takes what the pipe holds without waiting: the loop ends at 0, when the writer has closed, and
  // at -1, when the pipe is empty but a writer still has it open.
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
  std::function<void(kit::Files&)> action;  // blocks until the break
  bool closed;                              // file number 1 is free afterwards
};

void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.name; }

class BlockedWrite : public StuckReader, public testing::WithParamInterface<BlockedCase> {};

TEST_P(BlockedWrite, EndsOnABreakLikeTheConsole) {
  files.open_write("fifo");
  // The break has to come from a second thread, since this one is stuck inside the action. The
  // delay gives the action time to fill the pipe and block first.
  std::thread breaker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    brk.raise(kit::BreakKind::kSignal);
  });
  bool ended = false;
  try {
    GetParam().action(files);
  } catch (const kit::ProgramEnd&) {
    ended = true;
  }
  breaker.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(console.screen().row_text(1), std::string(80, ' '));  // a signal adds nothing
  // A break inside a write leaves the file open; one inside close_all() leaves file number 1 free.
  EXPECT_EQ(files.is_open(), !GetParam().closed);
  // What got through is the start of the run.
  const std::string got = drain();
  // The amount that got through is not fixed, so got is compared with a prefix of its own length.
  EXPECT_EQ(got, numbered_lines(100000).substr(0, got.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Where, BlockedWrite,
    testing::Values(
        BlockedCase{"AtTheBufferSize", [](kit::Files& f) { write_numbered(f, 0, 100000); }, false},
        BlockedCase{"AtTheClose",
                    [](kit::Files& f) {
                      // These 14000 bytes stay in the buffer but are too many for the 4096-byte
                      // pipe, so the close is what blocks.
                      write_numbered(f, 0, 2000);
                      f.close_all();
                    },
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StuckReader, FlushAtTheEndGivesUpAndSaysNothing) {
  {
    // The 50 ms bound the destructor's last flush: no break is raised here and nobody reads, so
    // nothing else would end it.
    kit::Files ending(console, nullptr, std::chrono::milliseconds(50));
    ending.open_write("fifo");
    write_numbered(ending, 0, 2000);  // 14000 bytes, more than the pipe holds
  }
  EXPECT_EQ(console.screen().row_text(1), std::string(80, ' '));
  const std::string got = drain();
  // One pipe's worth: 585 whole lines are 4095 bytes, and the last byte is the first digit of the
  // next. A pipe cannot be cut back to a line end as a file can.
  EXPECT_EQ(got, numbered_lines(2000).substr(0, 4096));
  char byte;
  // 0 means the end of the data; with the write end still open, this non-blocking read would give
  // -1.
  EXPECT_EQ(::read(reader_, &byte, 1), 0);  // the writer has closed
}

}  // namespace

// ---- Reading: long lines and a silent writer -------------------------------

namespace {

TEST_F(FilesTest, LineLongerThanAllowedIsCutAndTheRestReadPast) {
  // Across several buffer loads, NUL bytes inside, then a short line.
  put("big.txt", std::string(150000, 'a') + std::string(1, '\0') + "b\r\n10003\r\n");
  files.open_read("big.txt");
  // Keeps 8 characters and reads past the other 149992, the NUL, the b and the CR LF, so the next
  // call starts at 10003. last_line_cut() speaks of the latest line only.
  EXPECT_EQ(files.read_file_line(8), "aaaaaaaa");
  EXPECT_TRUE(files.last_line_cut());
  EXPECT_EQ(files.read_file_line(8), "10003");
  EXPECT_FALSE(files.last_line_cut());
  EXPECT_TRUE(files.eof());
}

TEST_F(FilesTest, LineOfExactlyTheAllowedLengthIsWhole) {
  put("r.txt", "12345678\r\n");
  files.open_read("r.txt");
  EXPECT_EQ(files.read_file_line(8), "12345678");
  EXPECT_FALSE(files.last_line_cut());
}

TEST_F(FilesTest, ReadingAFifoWhoseWriterIsSilentEndsOnABreak) {
  ASSERT_EQ(::mkfifo("list", 0600), 0);
  // On Linux, O_RDWR opens a FIFO without waiting for a peer. It also keeps a write end open, so
  // the reader finds neither data nor an end.
  const int writer_end = ::open("list", O_RDWR | O_CLOEXEC);  // a writer that never writes
  ASSERT_GE(writer_end, 0);
  files.open_read("list");
  std::thread breaker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    brk.raise(kit::BreakKind::kSignal, SIGTERM);
  });
  // eof() needs a byte or the end of the data before it can answer, so it is the call that blocks,
  // and the break gets it out through ProgramEnd.
  EXPECT_THROW(files.eof(), kit::ProgramEnd);
  breaker.join();
  ::close(writer_end);
}

}  // namespace
