// File number 1 on real files in a temporary directory: reading lines,
// writing, failures from the file system, names found ignoring case, and
// the screen device.
#include "kit/textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/console.h"
#include "kit/failure.h"
#include "kit/printer_channel.h"
#include "support/capturing_sink.h"
#include "support/scripted.h"

namespace {

namespace fs = std::filesystem;

// A console, a printer on a capturing sink, and file number 1, working in a
// fresh temporary directory that is the current one during the test.
class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "textfile_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  static void put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The failure number that `action` throws, or 0.
  static int failure_of(const std::function<void()>& action) {
    try {
      action();
    } catch (const kit::Failure& f) {
      return f.number;
    }
    return 0;
  }
  std::vector<std::string> all_lines() {
    std::vector<std::string> lines;
    while (!files.eof()) lines.push_back(files.read_line());
    return lines;
  }

  testing_support::ScriptedKeys keys;
  testing_support::RecordingPresenter presenter;
  kit::BreakFlag brk;
  kit::Console console{keys, presenter, brk};
  testing_support::CapturingSink sink;
  kit::PrinterChannel printer{sink};
  kit::Files files{console, &printer};

 private:
  fs::path dir_, old_;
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
  EXPECT_EQ(failure_of([&] { files.read_line(); }), 62);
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
        LinesCase{"CrLfAcrossBufferLoads", kSplit + "\r\nz", {kSplit, "z"}}));

TEST_F(FilesTest, WritesBytesAsTheyAreWithCrLfLineEnds) {
  put("out.txt", "old contents that must go");
  files.open_write("out.txt");
  files.write("abc");
  files.write("\x84\x94\n", true);
  files.write("", true);
  files.close_all();
  EXPECT_FALSE(files.is_open());
  EXPECT_EQ(get("out.txt"), "abc\x84\x94\n\r\n\r\n");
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

TEST_F(FilesTest, FullDiskIsReportedAndTheFileCanStillBeClosed) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  files.open_write("/dev/full");
  EXPECT_EQ(failure_of([&] { files.write("10003", true); }), 61);
  EXPECT_TRUE(files.is_open());
  files.close_all();
  EXPECT_FALSE(files.is_open());
}

TEST_F(FilesTest, FifoWithoutAPeerNeverBlocksTheOpen) {
  ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
  ::alarm(20);  // a regression ends the test here instead of hanging it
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
  EXPECT_EQ(files.read_line(), "ok");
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
  EXPECT_EQ(files.read_line(), "10003");
}

TEST_F(FilesTest, NewFileInAFoundDirectoryIsCreatedUnderTheNameAsGiven) {
  fs::create_directory("sub");
  files.open_write("SUB/REFS.TXT");
  files.write("10003", true);
  files.close_all();
  EXPECT_EQ(get("sub/REFS.TXT"), "10003\r\n");
  EXPECT_FALSE(fs::exists("SUB"));
}

TEST_F(FilesTest, ExistingFileIsRewrittenUnderItsOwnName) {
  fs::create_directory("sub");
  put("sub/refs.txt", "old");
  files.open_write("Sub/Refs.Txt");
  files.write("new");
  files.close_all();
  EXPECT_EQ(get("sub/refs.txt"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator("sub"), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, ExactMatchComesFirstAndSeveralMatchesFindNone) {
  put("refs.txt", "small");
  put("REFS.TXT", "capital");
  put("Refs.Txt", "mixed");
  files.open_read("REFS.TXT");
  EXPECT_EQ(files.read_line(), "capital");
  files.close_all();
  EXPECT_EQ(failure_of([&] { files.open_read("rEFS.TXT"); }), 53);
}

TEST_F(FilesTest, CodePageNameBecomesUtf8) {
  // 0x84 is the small a umlaut in code page 437.
  files.open_write("v\x84li.txt");
  files.write("x");
  files.close_all();
  EXPECT_TRUE(fs::exists("v\xc3\xa4li.txt"));
  files.open_read("V\x84LI.TXT");
  EXPECT_EQ(files.read_line(), "x");
}

TEST_F(FilesTest, ResolvedPathKeepsTheSlashesAsTyped) {
  fs::create_directories("a/bb");
  EXPECT_EQ(kit::resolve_path("A//BB/"), "a//bb/");
  EXPECT_EQ(kit::resolve_path("./A/BB/NEW/X"), "./a/bb/NEW/X");
  const std::string here = fs::current_path().string();
  EXPECT_EQ(kit::resolve_path(here + "/A"), here + "/a");
}

TEST_F(FilesTest, ScreenDeviceWritesOnTheConsole) {
  files.open_write("SCRN:");
  files.write("10003");
  files.write(" 10016", true);
  files.write("x");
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
  EXPECT_EQ(failure_of([&] { files.close_all(); }), 57);
  EXPECT_FALSE(files.is_open());
  EXPECT_FALSE(printer.is_open());
  files.open_write("again.txt");  // file number 1 is free again
}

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
  EXPECT_EQ(get("left.txt"), "kept\r\n");
}

}  // namespace
