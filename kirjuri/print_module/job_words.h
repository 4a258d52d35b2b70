// The words of a print server's jobs in the cause lines: which form a job
// carries, and who ended a job that did not print. Cause lines name forms
// by their references, never by job numbers, which the clerk cannot tell
// apart.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kirjuri {

// What the server told of a job.
struct JobReport {
  int state = 0;                     // job-state
  std::vector<std::string> reasons;  // job-state-reasons
  std::string message;               // job-state-message, or the event's notify-text
  long long started = 0;             // time-at-processing, 0: not told
};

// The form a job carries, as the clerk knows it.
struct JobForm {
  std::string reference;   // as printed on the form
  bool alignment = false;  // the alignment page
};

// "form 10045", "the alignment page", "the form of an empty line": a
// form in the cause lines. A long reference is cut.
std::string form_words(const JobForm& form);

// The words of a job's end that is no print: who ended it ("form 10045 was
// cancelled on the server by a user", "form 10045 was aborted by the
// printer: ..."); empty for a completed or unfinished job.
std::string job_end_words(const JobForm& form, const JobReport& report);

// `reasons` holds `one`.
bool has(const std::vector<std::string>& reasons, std::string_view one);
// "what: the last line of the message", or `what` when it has none.
std::string with_message(std::string what, const std::string& message);
// The reason a job completed without its document taken (the printer
// could not take it: no form came out of it); none when it printed.
std::optional<std::string> completed_with_errors(const JobReport& report);

}  // namespace kirjuri
