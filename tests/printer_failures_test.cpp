// The printer's failure tables: errno of an open and of a write, the status
// bits of a line printer, the end of a spooler command's job, and the cause
// line made from what a command wrote on its standard error.
#include "kit/model/printer_failures.h"

#include <sys/wait.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/model/failure.h"

namespace {

using namespace kit;
namespace lp = kit::lp_status;

struct ErrnoCase {
  int err;
  int open;   // the failure at open
  int write;  // the failure of a write, no status bits to read
};

TEST(PrinterFailures, ErrnoTable) {
  const ErrnoCase cases[] = {
      {ENOENT, 68, 57},       {ENOTDIR, 68, 57},     {EISDIR, 68, 57},
      {ENXIO, 68, 68},        {ENODEV, 68, 68},      {EBUSY, 68, 57},
      {ELOOP, 68, 57},        {ENAMETOOLONG, 68, 57}, {EACCES, 70, 70},
      {EPERM, 70, 70},        {EROFS, 70, 57},       {ENOSPC, 27, 27},
      {EDQUOT, 27, 27},       {EIO, 57, 57},         {EPIPE, 57, 57},
      {EFBIG, 57, 57},        {EINVAL, 57, 57},      {EMFILE, 57, 57},
  };
  for (const ErrnoCase& c : cases) {
    SCOPED_TRACE(std::string("errno ") + std::to_string(c.err));
    EXPECT_EQ(printer_open_failure(c.err), c.open);
    EXPECT_EQ(printer_write_failure(c.err, std::nullopt), c.write);
  }
}

struct StatusCase {
  const char* name;
  int bits;
  int failure;  // 0: no fault shown
  const char* cause;
};

const StatusCase kStatus[] = {
    {"fine", lp::kFine, 0, ""},
    // Busy (0x80) and acknowledge (0x40) say nothing about a fault.
    {"busy and acknowledging", lp::kFine | 0x80 | 0x40, 0, ""},
    {"paper out", lp::kFine | lp::kPaperOut, kOutOfPaper, "out of paper"},
    // Paper out comes first: a printer without paper often goes off line too.
    {"paper out, off line, error", lp::kPaperOut, kOutOfPaper, "out of paper"},
    {"off line", lp::kNoError, kDeviceTimeout, "off line"},
    {"off line with the error line", 0, kDeviceTimeout, "off line"},
    {"error line", lp::kSelected, kDeviceFault, "printer error"},
    // Only the byte counts: bits above it are not the printer's.
    {"bits above the byte", lp::kFine | 0x100 | 0x2000, 0, ""},
    {"fault above the byte", lp::kSelected | 0x800, kDeviceFault, "printer error"},
};

TEST(PrinterFailures, StatusBits) {
  for (const StatusCase& c : kStatus) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printer_status_failure(c.bits), c.failure);
    EXPECT_EQ(printer_status_cause(c.bits), c.cause);
    // No progress is the device timeout unless the bits show another fault.
    EXPECT_EQ(printer_stall_failure(c.bits), c.failure ? c.failure : kDeviceTimeout);
    // An I/O error is the fault the bits show, a device fault when they look fine.
    EXPECT_EQ(printer_write_failure(EIO, c.bits), c.failure ? c.failure : kDeviceFault);
  }
  EXPECT_EQ(printer_stall_failure(std::nullopt), kDeviceTimeout);
  // Bits are looked at only for an I/O error.
  EXPECT_EQ(printer_write_failure(EPIPE, lp::kPaperOut), kDeviceIoError);
  EXPECT_EQ(printer_write_failure(ENOSPC, lp::kNoError), kOutOfPaper);
}

struct JobCase {
  const char* name;
  std::optional<int> status;  // as waitpid gives it
  int write_error;
  int failure;
  const char* cause;
};

TEST(PrinterFailures, JobEnds) {
  const auto exited = [](int code) { return W_EXITCODE(code, 0); };
  const JobCase cases[] = {
      {"success", exited(0), 0, 0, "exit status 0"},
      {"no such command", exited(127), 0, kDeviceUnavailable, "exit status 127"},
      {"not runnable", exited(126), 0, kPermissionDenied, "exit status 126"},
      {"other exit", exited(3), 0, kDeviceIoError, "exit status 3"},
      {"signal", W_EXITCODE(0, SIGKILL), 0, kDeviceIoError, "ended by signal 9 (Killed)"},
      {"no end in time", std::nullopt, 0, kDeviceTimeout, "did not finish in time"},
      // Exit 0 with part of the form left over is no success.
      {"exit 0, broken pipe", exited(0), EPIPE, kDeviceIoError, "Broken pipe"},
      // The exit status says more than the broken pipe does.
      {"not found, broken pipe", exited(127), EPIPE, kDeviceUnavailable, "exit status 127"},
      {"exit 1, broken pipe", exited(1), EPIPE, kDeviceIoError, "exit status 1"},
  };
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printer_job_failure(c.status, c.write_error), c.failure);
    EXPECT_EQ(printer_job_cause(c.status, c.write_error), c.cause);
  }
}

TEST(PrinterFailures, LastLineOfACommandsOutput) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"lp: The printer or class does not exist.\n", "lp: The printer or class does not exist."},
      {"first\nsecond\n\n  \n", "second"},
      {"  padded\t\r\n", "padded"},
      {"no line end", "no line end"},
      // Escape sequences cannot reach the terminal.
      {"\x1b[2Jred\x07\n", "?[2Jred?"},
      {std::string(300, 'x'), std::string(200, 'x')},
      // Cut before a character that would not fit whole (ä is two bytes).
      {std::string(199, 'x') + "\xc3\xa4", std::string(199, 'x')},
  };
  for (const auto& [output, line] : cases) EXPECT_EQ(last_line(output), line) << output;
}

TEST(PrinterFailures, PrinterStateReasons) {
  const std::pair<const char*, int> cases[] = {
      {"none", 0},
      {"media-empty", kOutOfPaper},
      {"media-empty-error", kOutOfPaper},
      {"media-empty-warning", 0},
      {"media-empty-report", 0},
      {"media-needed", kOutOfPaper},
      {"media-needed-error", kOutOfPaper},
      {"media-jam", kDeviceFault},
      {"cover-open-error", kDeviceFault},
      {"door-open", kDeviceFault},
      {"input-tray-missing", kDeviceFault},
      {"marker-supply-empty-error", kDeviceFault},
      {"toner-empty", kDeviceFault},
      {"toner-empty-warning", 0},
      {"toner-low", 0},
      {"offline-report", 0},
      {"offline", kDeviceFault},
      {"shutdown", kDeviceFault},
      {"connecting-to-device", kDeviceTimeout},
      {"timed-out", kDeviceTimeout},
      {"timed-out-error", kDeviceTimeout},
      {"paused", 0},  // the state says it: a stopped printer
      {"cups-waiting-for-job-completed", 0},
      {"other", 0},
      // Whole keywords only.
      {"media-empty-errors", 0},
      {"xmedia-empty", 0},
      {"", 0},
  };
  for (const auto& [reason, failure] : cases) EXPECT_EQ(printer_reason_failure(reason), failure) << reason;
}

struct VerdictCase {
  const char* name;
  int state;
  std::vector<std::string> reasons;
  OurJobs ours;
  int failure;
  bool stalls;
  const char* reason;
};

TEST(PrinterFailures, PrinterStateVerdict) {
  using namespace ipp_printer;
  const OurJobs none, waiting{true, false}, printing{false, true}, both{true, true};
  const VerdictCase cases[] = {
      {"someone else's job prints, ours waits", kProcessing, {"none"}, waiting, 0, false, ""},
      {"ours prints", kProcessing, {"none"}, printing, 0, true, "printing"},
      {"ours prints, the next waits", kProcessing, {"none"}, both, 0, true, "printing"},
      {"idle, nothing of ours", kIdle, {"none"}, none, 0, false, ""},
      {"printing, nothing of ours", kProcessing, {"none"}, none, 0, false, ""},
      {"idle with our job waiting", kIdle, {"none"}, waiting, 0, true, "idle"},
      {"stopped", kStopped, {"paused"}, none, kDeviceFault, false, "stopped"},
      {"stopped with our job", kStopped, {"paused"}, waiting, kDeviceFault, false, "stopped"},
      {"out of paper while printing", kProcessing, {"media-empty-error"}, printing, kOutOfPaper, false,
       "media-empty-error"},
      // Paper first, then the other faults, then the state.
      {"jam and no paper", kStopped, {"media-jam", "media-needed"}, waiting, kOutOfPaper, false,
       "media-needed"},
      {"cover open, stopped", kStopped, {"cover-open"}, waiting, kDeviceFault, false, "cover-open"},
      {"a warning only", kProcessing, {"toner-empty-warning"}, none, 0, false, ""},
      {"connecting", kProcessing, {"connecting-to-device"}, none, 0, true, "connecting-to-device"},
      {"connecting with ours printing", kProcessing, {"connecting-to-device"}, printing, 0, true,
       "connecting-to-device"},
      {"timed out, idle", kIdle, {"timed-out"}, waiting, 0, true, "timed-out"},
      {"a fault beats connecting", kProcessing, {"connecting-to-device", "offline"}, none,
       kDeviceFault, false, "offline"},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PrinterVerdict v = printer_state_verdict(c.state, c.reasons, c.ours);
    EXPECT_EQ(v.failure, c.failure);
    EXPECT_EQ(v.stalls, c.stalls);
    EXPECT_EQ(v.reason, c.reason);
  }
}

TEST(PrinterFailures, JobStatesAndRequestStatuses) {
  using namespace ipp_job;
  const std::pair<int, int> jobs[] = {
      {kPending, 0}, {kHeld, 0}, {kProcessing, 0}, {kProcessingStopped, 0},
      {kCanceled, kDeviceIoError}, {kAborted, kDeviceIoError}, {kCompleted, 0},
  };
  for (const auto& [state, failure] : jobs) EXPECT_EQ(printer_job_state_failure(state), failure) << state;
  const std::pair<int, int> statuses[] = {
      {0x0000, 0},                   {0x0001, 0},                   // ok, ok-ignored-or-substituted
      {0x0400, kDeviceIoError},      {0x0401, kPermissionDenied},   // bad request, forbidden
      {0x0402, kPermissionDenied},   {0x0403, kPermissionDenied},   // not authenticated, not authorised
      {0x0406, kDeviceUnavailable},  {0x0407, kDeviceUnavailable},  // not found, gone
      {0x040A, kDeviceUnavailable},                                 // format not supported
      {0x0500, kDeviceIoError},      {0x0502, kDeviceUnavailable},  // internal, service unavailable
      {0x0506, kDeviceFault},        {0x0507, kDeviceIoError},      // not accepting jobs, busy
      {0x1000, kPermissionDenied},                                  // authentication cancelled
  };
  for (const auto& [status, failure] : statuses) EXPECT_EQ(printer_request_failure(status), failure) << status;
}

TEST(PrinterFailures, DurationWords) {
  EXPECT_EQ(duration_words(std::chrono::milliseconds(20000)), "20 s");
  EXPECT_EQ(duration_words(std::chrono::milliseconds(300)), "300 ms");
}

}  // namespace
