// The printer's failure tables. What an errno, the status bits or a job's
// end mean for the printer (its failure number and the words of the cause)
// is decided only here, so every sink maps the same trouble the same way;
// the sinks look at errno only to retry an interrupted call or to create a
// missing file.
#include "kit/model/printer_failures.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"

namespace kit {

int printer_status_failure(int status) {
  status &= 0xFF;
  if (status & lp_status::kPaperOut) return kOutOfPaper;
  if (!(status & lp_status::kSelected)) return kDeviceTimeout;
  if (!(status & lp_status::kNoError)) return kDeviceFault;
  return 0;
}

std::string printer_status_cause(int status) {
  switch (printer_status_failure(status)) {
    case kOutOfPaper: return "out of paper";
    case kDeviceTimeout: return "off line";
    case kDeviceFault: return "printer error";
    default: return "";
  }
}

int printer_open_failure(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ENXIO:   // a FIFO without a reader, a device without its hardware
    case ENODEV:
    case EBUSY:
    case ELOOP:
    case ENAMETOOLONG: return kDeviceUnavailable;
    case EACCES:
    case EPERM:
    case EROFS: return kPermissionDenied;
    case ENOSPC:
    case EDQUOT: return kOutOfPaper;
    default: return kDeviceIoError;  // EIO and the rest
  }
}

int printer_write_failure(int err, std::optional<int> status) {
  switch (err) {
    case ENOSPC:  // the USB printer driver's "out of paper"; a full disk under a file
    case EDQUOT: return kOutOfPaper;
    case EIO:
      if (!status) return kDeviceIoError;
      if (const int shown = printer_status_failure(*status)) return shown;
      return kDeviceFault;
    case ENODEV:  // unplugged while printing
    case ENXIO: return kDeviceUnavailable;
    case EACCES:
    case EPERM: return kPermissionDenied;
    default: return kDeviceIoError;  // EPIPE (a spooler that went away) and the rest
  }
}

bool printer_write_reads_status(int err) { return err == EIO; }

std::string printer_write_cause(int err, bool device) {
  if (device && err == ENOSPC) return "out of paper (" + std::string(std::strerror(err)) + ")";
  return std::strerror(err);
}

int printer_stall_failure(std::optional<int> status) {
  if (status)
    if (const int shown = printer_status_failure(*status)) return shown;
  return kDeviceTimeout;
}

int printer_job_failure(std::optional<int> wait_status, int write_error) {
  if (!wait_status) return kDeviceTimeout;
  if (WIFEXITED(*wait_status)) {
    switch (WEXITSTATUS(*wait_status)) {
      case 0: return write_error ? printer_write_failure(write_error, std::nullopt) : 0;
      case 127: return kDeviceUnavailable;  // the shell found no such command
      case 126: return kPermissionDenied;   // found, but not runnable
      default: return kDeviceIoError;
    }
  }
  return kDeviceIoError;  // ended by a signal
}

std::string printer_job_cause(std::optional<int> wait_status, int write_error) {
  if (!wait_status) return "did not finish in time";
  if (WIFSIGNALED(*wait_status)) {
    const int sig = WTERMSIG(*wait_status);
    return "ended by signal " + std::to_string(sig) + " (" + ::strsignal(sig) + ")";
  }
  const int code = WIFEXITED(*wait_status) ? WEXITSTATUS(*wait_status) : 0;
  if (code == 0 && write_error) return std::strerror(write_error);
  return "exit status " + std::to_string(code);
}

std::string last_line(std::string_view output) {
  constexpr std::size_t kMost = 200;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!output.empty() && blank(output.back())) output.remove_suffix(1);
  const std::size_t newline = output.find_last_of('\n');
  if (newline != std::string_view::npos) output.remove_prefix(newline + 1);
  while (!output.empty() && blank(output.front())) output.remove_prefix(1);
  if (output.size() > kMost) {
    std::size_t cut = kMost;
    // Not in the middle of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(output[cut]) & 0xC0) == 0x80) --cut;
    output = output.substr(0, cut);
  }
  return printable(output);
}

int printer_reason_failure(std::string_view reason) {
  constexpr std::string_view kError = "-error";
  for (const std::string_view mild : {"-report", "-warning"})
    if (reason.ends_with(mild)) return 0;
  if (reason.ends_with(kError)) reason.remove_suffix(kError.size());
  struct Row {
    std::string_view reason;
    int failure;
  };
  static constexpr Row kRows[] = {
      {"media-empty", kOutOfPaper},
      {"media-needed", kOutOfPaper},
      {"media-jam", kDeviceFault},
      {"cover-open", kDeviceFault},
      {"door-open", kDeviceFault},
      {"input-tray-missing", kDeviceFault},
      {"marker-supply-empty", kDeviceFault},
      {"toner-empty", kDeviceFault},
      {"offline", kDeviceFault},
      {"shutdown", kDeviceFault},
      {"connecting-to-device", kDeviceTimeout},
      {"timed-out", kDeviceTimeout},
  };
  for (const Row& row : kRows)
    if (row.reason == reason) return row.failure;
  return 0;
}

PrinterVerdict printer_state_verdict(int printer_state, const std::vector<std::string>& reasons,
                                     OurJobs ours) {
  PrinterVerdict verdict;
  for (const int wanted : {kOutOfPaper, kDeviceFault}) {
    for (const std::string& reason : reasons) {
      if (printer_reason_failure(reason) == wanted) {
        verdict.failure = wanted;
        verdict.reason = reason;
        return verdict;
      }
    }
  }
  if (printer_state == ipp_printer::kStopped) {
    verdict.failure = kDeviceFault;
    verdict.reason = "stopped";
    return verdict;
  }
  for (const std::string& reason : reasons) {
    if (printer_reason_failure(reason) == kDeviceTimeout) {
      verdict.stalls = true;
      verdict.reason = reason;
      return verdict;
    }
  }
  if (ours.printing) {
    verdict.stalls = true;
    verdict.reason = "printing";
  } else if (printer_state == ipp_printer::kIdle && ours.waiting) {
    verdict.stalls = true;
    verdict.reason = "idle";
  }
  return verdict;
}

int printer_job_state_failure(int job_state) {
  return job_state == ipp_job::kAborted || job_state == ipp_job::kCanceled ? kDeviceIoError : 0;
}

int printer_request_failure(int status) {
  // The status codes of RFC 8011 and the few of CUPS's own that libcups
  // gives when a request cannot be made at all.
  if (status < 0x0400) return 0;  // successful-ok and its variants
  switch (status) {
    case 0x0401:                    // client-error-forbidden
    case 0x0402:                    // client-error-not-authenticated
    case 0x0403:                    // client-error-not-authorized
    case 0x1000:                    // CUPS: authentication cancelled
    case 0x1001: return kPermissionDenied;  // CUPS: the certificate was refused
    case 0x0406:                    // client-error-not-found
    case 0x0407:                    // client-error-gone
    case 0x040A:                    // client-error-document-format-not-supported
    case 0x0502: return kDeviceUnavailable;  // server-error-service-unavailable
    case 0x0506: return kDeviceFault;        // server-error-not-accepting-jobs
    default: return kDeviceIoError;
  }
}

std::string duration_words(std::chrono::milliseconds time) {
  const auto ms = time.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace kit
