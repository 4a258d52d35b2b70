// The printer's failures as pure tables: what an errno from opening or
// writing the printer, the status bits a line printer reports and the end of
// a spooler command's job mean as failure numbers, and the words that tell
// the user the cause.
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

// "20 s", or "300 ms" for a time that is no whole number of seconds.
std::string duration_words(std::chrono::milliseconds time);

}  // namespace kit
