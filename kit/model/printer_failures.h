// The printer's failures as pure tables: what an errno from opening or
// writing the printer, the status bits a line printer reports, the end of
// a spooler command's job and the state a print server reports for its
// printer and our jobs mean as failure numbers, and the words that tell the
// user the cause.
//
// The status bits are those of the LPGETSTATUS ioctl of the Linux parallel
// and USB printer drivers (linux/lp.h): one byte of the printer's status
// lines. Only the low byte counts; busy and acknowledge say nothing about a
// fault and are ignored.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

namespace lp_status {
inline constexpr int kPaperOut = 0x20;  // LP_POUTPA: set when the paper is out
inline constexpr int kSelected = 0x10;  // LP_PSELECD: set when the printer is on line
inline constexpr int kNoError = 0x08;   // LP_PERRORP: cleared when it signals an error
inline constexpr int kFine = kSelected | kNoError;
}  // namespace lp_status

// The failure the status bits show: 27 paper out, 24 not selected (off
// line), 25 the error line, in that order; 0 when they show no fault.
int printer_status_failure(int status);
// The same in words for the cause line ("out of paper", "off line",
// "printer error"); empty when they show no fault.
std::string printer_status_cause(int status);

// The failure of an open that failed with errno `err`: a printer that is
// not there is 68, one we may not use 70, a full disk (a file as the
// printer) 27, anything else 57.
int printer_open_failure(int err);

// The failure of a write that failed with errno `err`; `status`: the
// device's status bits read right after, where it has them. EIO is the
// fault the bits show, or 25 when they look fine; EIO without bits is 57.
int printer_write_failure(int err, std::optional<int> status);

// Whether the status bits are worth reading after a write that failed with
// errno `err`: an I/O error is how a printer driver reports a fault that its
// status lines may name.
bool printer_write_reads_status(int err);

// The words for a write that failed with errno `err`, on a character
// device (`device`) or any other path: a USB printer without paper says so
// as a full device ("out of paper (No space left on device)").
std::string printer_write_cause(int err, bool device);

// The failure of a write that made no progress for the stall limit: the
// device timeout 24, unless the status bits show a fault of their own.
int printer_stall_failure(std::optional<int> status);

// The failure of a spooler command's job: `wait_status` as waitpid gives
// it, none when the command did not end within its deadline (24);
// `write_error` the errno of a write to it that failed, 0 when all went in.
// Exit 127 (no such command) is 68, 126 (not runnable) 70; any other exit
// status or a signal is 57; exit 0 is success unless the form did not all
// go in, when the write's failure stands (EPIPE: 57).
int printer_job_failure(std::optional<int> wait_status, int write_error);

// Words for a job that did not succeed and said nothing on its standard
// error: "exit status 3", "ended by signal 9 (Killed)", "did not finish".
std::string printer_job_cause(std::optional<int> wait_status, int write_error);

// The last line of a command's standard error, for the cause line: blanks
// at its ends trimmed, control characters shown as '?', so that it cannot
// move the cursor or change colours when printed; at most 200 bytes.
std::string last_line(std::string_view output);

// ---- a print server's printer and jobs (IPP) ----------------------------

// printer-state and job-state values (RFC 8011).
namespace ipp_printer {
inline constexpr int kIdle = 3;
inline constexpr int kProcessing = 4;
inline constexpr int kStopped = 5;
}  // namespace ipp_printer
namespace ipp_job {
inline constexpr int kPending = 3;
inline constexpr int kHeld = 4;
inline constexpr int kProcessing = 5;
inline constexpr int kProcessingStopped = 6;
inline constexpr int kCanceled = 7;
inline constexpr int kAborted = 8;
inline constexpr int kCompleted = 9;
}  // namespace ipp_job

// What one printer-state-reasons keyword means: 27 for media-empty and
// media-needed; 25 for media-jam, cover-open, door-open, input-tray-missing,
// marker-supply-empty, toner-empty, offline and shutdown; 24 for
// connecting-to-device and timed-out; 0 for any other. A keyword counts
// only as an error: with the suffix -error or none; -report and -warning
// say nothing is wrong yet.
int printer_reason_failure(std::string_view reason);

// Where the unfinished jobs of ours are.
struct OurJobs {
  bool waiting = false;   // one is pending, held or stopped
  bool printing = false;  // one is processing
};

// What a printer's state says about the jobs we gave it.
struct PrinterVerdict {
  // 27 or 25: the run cannot go on (a reason of 27 before one of 25, then a
  // stopped printer, 25); 0: it can.
  int failure = 0;
  // The time it spends so counts towards the limit on no progress (the
  // device timeout 24): it reports a reason of 24, sits idle with a job of
  // ours waiting, or has a job of ours printing. A print server tells no
  // progress inside a job (CUPS reports a printer that its backend cannot
  // reach as printing, with no reason), so a job of ours that prints for
  // the whole limit is no progress; a printer that prints someone else's
  // job while ours waits is not stalled.
  bool stalls = false;
  // The keyword behind the failure or the stall: "stopped" for a stopped
  // printer, "idle" for one that does not take up our waiting job,
  // "printing" for our job that does not finish; empty when there is
  // neither.
  std::string reason;
};
// `printer_state`: printer-state; `reasons`: printer-state-reasons.
PrinterVerdict printer_state_verdict(int printer_state, const std::vector<std::string>& reasons,
                                     OurJobs ours);

// The failure of a job of ours that ended otherwise than completed:
// aborted, or cancelled by someone else, 57; 0 for any other state.
int printer_job_state_failure(int job_state);

// The failure of a request the server answered with IPP status `status`
// (or that libcups gave up with): not found or gone (no such queue) and
// service-unavailable (the server unreachable) 68; forbidden, not
// authenticated, not authorised 70; not accepting jobs (a queue that
// rejects them) 25; a document format it does not take 68; any other
// error 57; 0 for a success.
int printer_request_failure(int status);

// "20 s", or "300 ms" for a time that is no whole number of seconds.
std::string duration_words(std::chrono::milliseconds time);

}  // namespace kit
