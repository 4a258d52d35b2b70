// The printer sinks on paths, on real files, FIFOs, ptys and the devices
// every Linux has (/dev/null, /dev/full): what each takes, the failure of
// each kind of trouble with its cause line, the default devices, and a
// break that ends a write the printer does not take.
#include "kirjuri/destinations/printer_devices.h"
#include "kirjuri/destinations/sink_factory.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/channels/list_file.h"
#include "kit/model/break.h"
#include "kit/model/failure_causes.h"
#include "kit/model/failure.h"
#include "kit/model/printer_failures.h"
#include "support/failure_of.h"
#include "support/bounded_temp_dir.h"
#include "support/scripted.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing_support::failure_of;

// Short limits, so a printer that takes nothing fails within a test.
const kirjuri::PrinterLimits kShort{milliseconds(300), milliseconds(300)};

class PrinterDevices : public testing_support::BoundedTempDirTest {
 protected:
  std::unique_ptr<kirjuri::PrinterSink> sink(const std::string& setting, const kirjuri::PrinterLimits& limits = kShort) {
    return kirjuri::printer_sink(setting, context(), limits);
  }
  kirjuri::SinkContext context() { return {&brk, &causes}; }

  kit::BreakFlag brk;
  kit::FailureCauses causes;
};

// The master side of a pseudo-terminal that nobody reads; its slave is the
// printer.
struct UnreadPty {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  std::string slave;
  UnreadPty() {
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    slave = ::ptsname(master);
  }
  ~UnreadPty() { ::close(master); }
};

// More than any pipe or terminal buffers.
const std::string kLongForm(4 << 20, 'x');

TEST_F(PrinterDevices, AFileIsAppendedToLikePaper) {
  put("paper.prn", "printed before\r\n");
  auto printer = sink("paper.prn");
  printer->open();
  printer->write("form 1\r\n");
  printer->write("form 2\r\n");
  printer->close();
  // Opened again after a close: taken up where the paper is.
  printer->open();
  printer->write("form 3\r\n");
  printer->close();
  EXPECT_EQ(bytes("paper.prn"), "printed before\r\nform 1\r\nform 2\r\nform 3\r\n");
  EXPECT_TRUE(causes.lines().empty());
}

TEST_F(PrinterDevices, AMissingFileInAnExistingDirectoryIsCreated) {
  auto printer = sink(dir() / "new.prn");
  printer->open();
  printer->write("form\r\n");
  printer->close();
  EXPECT_EQ(bytes("new.prn"), "form\r\n");
}

TEST_F(PrinterDevices, AFifoWithAReaderGetsTheBytes) {
  ASSERT_EQ(::mkfifo("printer", 0600), 0);
  const int reader = ::open("printer", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto printer = sink("printer");
  printer->open();
  printer->write("a form\r\n");
  char got[64] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 8);
  EXPECT_STREQ(got, "a form\r\n");
  printer->close();
  ::close(reader);
}

TEST_F(PrinterDevices, NullDeviceTakesEverything) {
  // A character device without status bits: their request is ignored.
  auto printer = sink("/dev/null");
  printer->open();
  printer->write(kLongForm);
  printer->close();
  EXPECT_TRUE(causes.lines().empty());
}

struct Trouble {
  const char* name;
  std::string setting;
  int failure;
  std::string cause;  // the cause line, after "printer <setting>: "
};

TEST_F(PrinterDevices, AnUnusablePathFailsAtOpen) {
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  ASSERT_EQ(::mkdir("folder", 0700), 0);
  const Trouble cases[] = {
      {"a FIFO without a reader", "fifo", kit::kDeviceUnavailable, "No such device or address"},
      {"a directory", "folder", kit::kDeviceUnavailable, "Is a directory"},
      {"a missing directory", "missing/paper.prn", kit::kDeviceUnavailable, "No such file or directory"},
      // A name under /dev that is not there is a printer switched off: no
      // file is made for it.
      {"a device that is not there", "/dev/kirjuri-no-printer", kit::kDeviceUnavailable,
       "No such file or directory"},
  };
  for (const Trouble& c : cases) {
    SCOPED_TRACE(c.name);
    causes = {};  // each case its own
    auto printer = sink(c.setting);
    EXPECT_EQ(failure_of([&] { printer->open(); }), c.failure);
    EXPECT_EQ(causes.lines(), std::vector<std::string>{"printer " + c.setting + ": " + c.cause});
  }
  EXPECT_NE(::access("/dev/kirjuri-no-printer", F_OK), 0);
}

// The list file being printed is no printer, under any name of it (a hard
// link, another case): it would feed itself. It stays the list file after
// its close, until another file is opened; any other file is paper.
TEST_F(PrinterDevices, TheListFileIsNoPrinter) {
  put("refs.txt", "10003\r\n");
  ASSERT_EQ(::link("refs.txt", "link.txt"), 0);
  put("other.txt", "");
  testing_support::ScriptedConsole con;
  kit::ListFile list(con.console);
  const auto refused = [&](const std::string& setting) {
    causes = {};
    auto printer = sink(setting);
    printer->keep_off(list);
    const int failure = failure_of([&] {
      printer->open();
      printer->write("form\r\n");
      printer->close();
    });
    if (failure == 0) return false;
    EXPECT_EQ(failure, kit::kPermissionDenied) << setting;
    EXPECT_EQ(causes.lines(), std::vector<std::string>{"printer " + setting + ": is the list file being printed"});
    return true;
  };
  list.open_read("REFS.TXT");
  EXPECT_TRUE(refused("refs.txt"));
  EXPECT_TRUE(refused("./link.txt"));
  EXPECT_FALSE(refused("paper.prn"));
  list.close();
  EXPECT_TRUE(refused("refs.txt"));
  EXPECT_EQ(bytes("refs.txt"), "10003\r\n");
  list.open_read("other.txt");
  EXPECT_FALSE(refused("refs.txt"));
  EXPECT_EQ(bytes("paper.prn"), "form\r\n");
}

// The failure of opening `path` as the printer by a user without root's
// power to write anything: root runs it in a child as nobody.
int open_failure_as_a_user(const std::string& path) {
  const auto open = [&] { return failure_of([&] { kirjuri::printer_sink(path, {}, kShort)->open(); }); };
  if (::geteuid() != 0) return open();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    ::_exit(open());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PrinterDevices, AReadOnlyFileIsPermissionDenied) {
  put("paper.prn", "kept\r\n");
  ASSERT_EQ(::chmod("paper.prn", 0444), 0);
  ASSERT_EQ(::chmod(dir().c_str(), 0755), 0);  // the child as nobody reaches the file
  EXPECT_EQ(open_failure_as_a_user((dir() / "paper.prn").string()), kit::kPermissionDenied);
  EXPECT_EQ(bytes("paper.prn"), "kept\r\n");
}

TEST_F(PrinterDevices, AFullDeviceIsOutOfPaperAndItsCloseSaysNothingMore) {
  auto printer = sink("/dev/full");
  printer->open();
  EXPECT_EQ(failure_of([&] { printer->write("a form\r\n"); }), kit::kOutOfPaper);
  // The recovery screen closes all files in its handling state, where one
  // more failure would end the program: the broken sink closes quietly.
  EXPECT_EQ(failure_of([&] { printer->close(); }), 0);
  // The same trouble again is one cause line, not two.
  printer->open();
  EXPECT_EQ(failure_of([&] { printer->write("a form\r\n"); }), kit::kOutOfPaper);
  EXPECT_EQ(causes.lines(),
            std::vector<std::string>{"printer /dev/full: out of paper (No space left on device)"});
}

TEST_F(PrinterDevices, APtyThatIsNotReadIsTheDeviceTimeout) {
  UnreadPty pty;
  auto printer = sink(pty.slave);
  printer->open();
  EXPECT_EQ(failure_of([&] { printer->write(kLongForm); }), kit::kDeviceTimeout);
  EXPECT_EQ(causes.lines(),
            std::vector<std::string>{"printer " + pty.slave + ": no progress for 300 ms"});
  EXPECT_EQ(failure_of([&] { printer->close(); }), 0);
}

// The break outcome, never a failure: the recovery screen must not catch it.
TEST_F(PrinterDevices, ABreakEndsAWriteThatWaits) {
  UnreadPty pty;
  // A stall limit far beyond the break: the write ends by the break alone.
  auto printer = sink(pty.slave, {milliseconds(25000), milliseconds(25000)});
  printer->open();
  std::thread breaker([&] {
    std::this_thread::sleep_for(milliseconds(200));
    brk.raise(kit::BreakKind::kKeyboard);
  });
  EXPECT_THROW(printer->write(kLongForm), kit::BreakOutcome);
  breaker.join();
  EXPECT_TRUE(causes.lines().empty());
  EXPECT_EQ(failure_of([&] { printer->close(); }), 0);
}

TEST_F(PrinterDevices, TheLineForNoDefaultDeviceFitsAnEightyColumnRow) {
  for (const std::string& path : kirjuri::kDefaultPrinters)
    if (::access(path.c_str(), F_OK) == 0) GTEST_SKIP() << path << " is there on this machine";
  auto printer = kirjuri::printer_sink("", context(), kShort);
  EXPECT_EQ(failure_of([&] { printer->open(); }), kit::kDeviceUnavailable);
  ASSERT_EQ(causes.lines().size(), 1u);
  // As kirjuri prints it below the last screen; the 80th column would wrap.
  const std::string line = "kirjuri: " + causes.lines()[0];
  EXPECT_LT(line.size(), 80u) << line;
}

TEST_F(PrinterDevices, TheDefaultIsTheFirstDeviceThereIsAtEachOpen) {
  // No print server either, whatever runs on this machine: its default
  // destination would come after the devices.
  ::setenv("CUPS_SERVER", (dir() / "no-cups.sock").c_str(), 1);
  const std::vector<std::string> defaults = {(dir() / "usb-lp0").string(), (dir() / "lp0").string()};
  auto printer = kirjuri::printer_sink("", context(), kShort, defaults);
  EXPECT_EQ(failure_of([&] { printer->open(); }), kit::kDeviceUnavailable);
  EXPECT_EQ(causes.lines(),
            std::vector<std::string>{"printer: no device at " + defaults[0] + " or " + defaults[1] +
                                     "; set KIRJURI_PRINTER"});
  // Nothing was made in their place.
  EXPECT_NE(::access(defaults[0].c_str(), F_OK), 0);
  EXPECT_NE(::access(defaults[1].c_str(), F_OK), 0);
  // The second appears (a printer switched on): the next open takes it.
  put(defaults[1], "");
  printer->open();
  printer->write("form\r\n");
  printer->close();
  EXPECT_EQ(bytes(defaults[1]), "form\r\n");
}

// ---- More real troubles -----------------------------------------------------

TEST_F(PrinterDevices, AFifoWhoseReaderNeverReadsIsTheDeviceTimeout) {
  ASSERT_EQ(::mkfifo("printer", 0600), 0);
  const int reader = ::open("printer", O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never reads
  ASSERT_GE(reader, 0);
  auto printer = sink("printer");
  printer->open();
  EXPECT_EQ(failure_of([&] { printer->write(kLongForm); }), kit::kDeviceTimeout);
  EXPECT_EQ(causes.lines(),
            std::vector<std::string>{"printer printer: no progress for 300 ms"});
  ::close(reader);
}

TEST_F(PrinterDevices, APtyWhoseOtherSideIsClosedIsADeviceError) {
  auto pty = std::make_unique<UnreadPty>();
  const std::string slave = pty->slave;
  auto printer = sink(slave);
  printer->open();
  pty.reset();  // the terminal side goes away: writes fail with EIO, no status bits
  EXPECT_EQ(failure_of([&] { printer->write("a form\r\n"); }), kit::kDeviceIoError);
  EXPECT_EQ(causes.lines(), std::vector<std::string>{"printer " + slave + ": Input/output error"});
}

// ---- A line printer's own faults, through the system-call seam --------------

// A line printer on /dev/null (a character device, so its status is asked
// for): LPGETSTATUS answers `bits`, and write number `fail_at` takes `kept`
// bytes and then fails with `error`, or stalls when `error` is 0; from then
// on the bits are `after`.
struct FakePrinter : kirjuri::DeviceCalls {
  std::optional<int> bits = kit::lp_status::kFine;
  std::optional<int> after = kit::lp_status::kFine;
  int fail_at = 0;
  int error = 0;
  std::size_t kept = 0;
  int writes = 0;
  std::string taken;  // what reached the paper

  std::optional<int> status(int) override { return bits; }
  kit::WriteResult write(int, std::string_view bytes, const kit::WriteLimits&) override {
    if (++writes != fail_at) {
      taken += bytes;
      return {bytes.size(), kit::WaitEnd::kDone, 0};
    }
    taken += bytes.substr(0, kept);
    bits = after;
    return {kept, error ? kit::WaitEnd::kDone : kit::WaitEnd::kDeadline, error};
  }
};

using namespace kit::lp_status;

struct FaultCase {
  const char* name;
  int error;                 // of the failing write; 0: it stalls
  std::optional<int> after;  // the status bits after it
  int failure;
  std::string cause;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class PrinterFault : public PrinterDevices, public testing::WithParamInterface<FaultCase> {};

TEST_P(PrinterFault, ReachesTheCallerAsItsNumberWithItsCause) {
  const FaultCase& c = GetParam();
  FakePrinter fake;
  fake.fail_at = 2;
  fake.error = c.error;
  fake.after = c.after;
  fake.kept = 10;
  auto printer = kirjuri::printer_sink("/dev/null", context(), kShort, kirjuri::kDefaultPrinters, &fake);
  printer->open();
  printer->write("the first form\r\n");
  EXPECT_EQ(failure_of([&] { printer->write("the second form\r\n"); }), c.failure);
  EXPECT_EQ(causes.lines(), std::vector<std::string>{"printer /dev/null: " + c.cause});
  // What went out before the fault stays on the paper; the form that failed
  // is not finished.
  EXPECT_EQ(fake.taken, "the first form\r\nthe second");
  EXPECT_EQ(failure_of([&] { printer->close(); }), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PrinterFault,
    testing::Values(
        FaultCase{"IoErrorWithThePaperOut", EIO, kFine | kPaperOut, kit::kOutOfPaper, "out of paper"},
        FaultCase{"IoErrorOffLine", EIO, kNoError, kit::kDeviceTimeout, "off line"},
        FaultCase{"IoErrorWithTheErrorLine", EIO, kSelected, kit::kDeviceFault, "printer error"},
        FaultCase{"IoErrorWithFineBitsIsADeviceFault", EIO, kFine, kit::kDeviceFault,
                  "Input/output error"},
        FaultCase{"IoErrorWithoutBits", EIO, std::nullopt, kit::kDeviceIoError,
                  "Input/output error"},
        FaultCase{"StallOffLine", 0, kNoError, kit::kDeviceTimeout, "off line"},
        FaultCase{"StallWithThePaperOut", 0, kFine | kPaperOut, kit::kOutOfPaper, "out of paper"},
        FaultCase{"StallWithFineBits", 0, kFine, kit::kDeviceTimeout, "no progress for 300 ms"},
        FaultCase{"Unplugged", ENODEV, std::nullopt, kit::kDeviceUnavailable,
                  "No such device"},
        FaultCase{"Gone", ENXIO, std::nullopt, kit::kDeviceUnavailable,
                  "No such device or address"},
        FaultCase{"NoPermission", EACCES, std::nullopt, kit::kPermissionDenied,
                  "Permission denied"},
        FaultCase{"Full", ENOSPC, std::nullopt, kit::kOutOfPaper,
                  "out of paper (No space left on device)"},
        FaultCase{"BrokenPipe", EPIPE, std::nullopt, kit::kDeviceIoError, "Broken pipe"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrinterDevices, StatusBitsShowingAFaultFailTheOpenUntilTheyAreFine) {
  FakePrinter fake;
  auto printer = kirjuri::printer_sink("/dev/null", context(), kShort, kirjuri::kDefaultPrinters, &fake);
  const std::pair<int, int> faults[] = {
      {kFine | kPaperOut, kit::kOutOfPaper}, {kNoError, kit::kDeviceTimeout},
      {kSelected, kit::kDeviceFault}};
  for (const auto& [bits, failure] : faults) {
    fake.bits = bits;
    EXPECT_EQ(failure_of([&] { printer->open(); }), failure) << bits;
  }
  EXPECT_EQ(causes.lines(),
            (std::vector<std::string>{"printer /dev/null: out of paper",
                                      "printer /dev/null: off line",
                                      "printer /dev/null: printer error"}));
  // Busy and acknowledge say nothing; the paper put back, it prints.
  fake.bits = kFine | 0x80 | 0x40;
  printer->open();
  printer->write("a form\r\n");
  EXPECT_EQ(fake.taken, "a form\r\n");
  EXPECT_EQ(fake.writes, 1);
}

}  // namespace

// ---- A file that cannot take the whole form ----------------------------------

// Form `i` of a 24-line form type: every line says which form it is.
std::string numbered_form(int i) {
  std::string form;
  for (int line = 1; line <= 24; ++line) form += "form " + std::to_string(i) + " line " + std::to_string(line) + "\r\n";
  return form;
}

struct RoomCase {
  const char* name;
  // Run in the child before the forms, in its directory: limits the room
  // the file has to `room` bytes; false when this machine cannot.
  bool (*limit)(std::size_t room);
  // Makes room again.
  void (*make_room)();
};

void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }

class FileWithoutRoom : public PrinterDevices, public testing::WithParamInterface<RoomCase> {};

// A file printer that runs out of room in the middle of a form (a full
// disk, the file size limit) keeps only whole forms: after room is made and
// the run goes on, every form begins where the one before ended. In a child
// with its own mounts (a small tmpfs of its own) and limits; it leaves the
// paper in paper.prn of the test's directory.
TEST_P(FileWithoutRoom, KeepsOnlyWholeFormsAndGoesOnBehindThem) {
  constexpr std::size_t kRoom = 20000;  // not a multiple of a form
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    if (!GetParam().limit(kRoom)) ::_exit(100);
    auto printer = kirjuri::printer_sink("small/paper.prn", {}, kShort);
    int i = 1;
    while (failure_of([&] { printer->write(numbered_form(i)); }) == 0) ++i;
    if (failure_of([&] { printer->close(); }) != 0) ::_exit(101);
    GetParam().make_room();
    printer->write(numbered_form(i));
    printer->close();
    if (std::system("cp small/paper.prn paper.prn") != 0) ::_exit(102);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot limit the room here";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // Forms 1 to n: the whole forms, then the one that failed, printed again.
  const std::string paper = bytes("paper.prn");
  std::string expected;
  int forms = 0;
  while (expected.size() < paper.size()) expected += numbered_form(++forms);
  EXPECT_GE(forms, 2);
  EXPECT_TRUE(paper == expected) << "the paper is not whole forms: " << paper.size() << " bytes, "
                                 << forms << " forms make " << expected.size();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileWithoutRoom,
    testing::Values(
        RoomCase{"FileSizeLimit",
                 [](std::size_t room) {
                   const rlimit limit{room, RLIM_INFINITY};
                   return ::mkdir("small", 0700) == 0 && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
                 },
                 [] {
                   const rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
                   (void)::setrlimit(RLIMIT_FSIZE, &limit);
                 }},
        // A tmpfs of a few pages, filled but for the room by another file.
        RoomCase{"FullDisk",
                 [](std::size_t room) {
                   if (::mkdir("small", 0700) != 0 || ::unshare(CLONE_NEWNS) != 0 ||
                       ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                       ::mount("tmpfs", "small", "tmpfs", 0, "size=64k") != 0)
                     return false;
                   const int filler = ::open("small/filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                   const std::string page(4096, 'f');
                   while (::write(filler, page.data(), page.size()) > 0) {
                   }
                   // Pages are freed whole: give back what the room needs.
                   struct stat st;
                   ::fstat(filler, &st);
                   const off_t keep = st.st_size - static_cast<off_t>((room + 4095) / 4096 * 4096);
                   const bool cut = ::ftruncate(filler, keep) == 0;
                   ::close(filler);
                   return cut;
                 },
                 [] { ::unlink("small/filler"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Two runs appending to one file take turns by the form: every form is
// whole, each run's forms in their order.
TEST_F(PrinterDevices, TwoRunsOnOneFileKeepEveryFormWhole) {
  constexpr int kForms = 200;
  const auto run_form = [](char run, int i) { return std::string(1, run) + std::to_string(i) + std::string(40000, run) + "\r\n"; };
  std::vector<pid_t> runs;
  for (const char run : {'a', 'b'}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto printer = kirjuri::printer_sink("paper.prn", {}, kShort);
      for (int i = 0; i < kForms; ++i) printer->write(run_form(run, i));
      printer->close();
      ::_exit(0);
    }
    runs.push_back(pid);
  }
  for (const pid_t pid : runs) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string paper = bytes("paper.prn");
  int next[2] = {0, 0};
  for (std::size_t at = 0; at < paper.size();) {
    const char run = paper[at];
    ASSERT_TRUE(run == 'a' || run == 'b') << "at " << at;
    const std::string form = run_form(run, next[run - 'a']++);
    ASSERT_EQ(paper.compare(at, form.size(), form), 0) << "a form cut at " << at;
    at += form.size();
  }
  EXPECT_EQ(next[0], kForms);
  EXPECT_EQ(next[1], kForms);
}

// A printer file that is a link to nothing is a file that exists: its
// target is not made. A link to a file that is there is paper like the
// file.
TEST_F(PrinterDevices, ALinkToNothingIsNoPaperAndItsTargetIsNotMade) {
  ASSERT_EQ(::mkdir("elsewhere", 0700), 0);
  ASSERT_EQ(::symlink("elsewhere/forms.prn", "dangle.prn"), 0);
  EXPECT_EQ(failure_of([&] { sink("dangle.prn")->write("form\r\n"); }), kit::kDeviceUnavailable);
  EXPECT_EQ(causes.lines(), std::vector<std::string>{"printer dangle.prn: is a link to a file that is not there"});
  EXPECT_FALSE(fs::exists("elsewhere/forms.prn"));
  put("elsewhere/forms.prn", "before\r\n");
  auto printer = sink("dangle.prn");
  printer->write("form\r\n");
  printer->close();
  EXPECT_EQ(bytes("elsewhere/forms.prn"), "before\r\nform\r\n");
}
