// The words of the print server's jobs in the cause lines.
#include "kirjuri/print_module/job_words.h"

#include <algorithm>
#include <cctype>

#include "kit/model/failure_causes.h"
#include "kit/model/printer_failures.h"

namespace kirjuri {

using namespace kit;

bool has(const std::vector<std::string>& all, std::string_view one) {
  return std::find(all.begin(), all.end(), one) != all.end();
}

std::string with_message(std::string what, const std::string& message) {
  const std::string m = last_line(message);
  return m.empty() ? what : what + ": " + m;
}

std::optional<std::string> completed_with_errors(const JobReport& report) {
  for (std::string_view reason : {"document-format-error", "document-unprintable-error", "job-completed-with-errors"})
    if (has(report.reasons, reason)) return std::string(reason);
  return std::nullopt;
}

namespace {

// A reference longer than this is cut in the cause lines.
constexpr std::size_t kLongestShown = 40;

// CUPS gives every job it cancels the reason job-canceled-by-user, its own
// cancels too ("Canceling stuck job after 30 seconds."), so only its words
// tell a user's cancel ("Job canceled by \"anna\"", "Job canceled by user.")
// from the server's. No words: the reason is all there is.
bool told_as_a_users_cancel(const std::string& message) {
  std::string m = last_line(message);
  std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (m.empty()) return true;
  for (std::string_view words : {"job canceled", "job cancelled"}) {
    if (m.compare(0, words.size(), words) != 0) continue;
    const std::string_view rest = std::string_view(m).substr(words.size());
    if (rest.empty() || rest == "." || rest.substr(0, 4) == " by ") return true;
  }
  return false;
}

}  // namespace

std::string form_words(const JobForm& form) {
  if (form.alignment) return "the alignment page";
  if (form.reference.empty()) return "the form of an empty line";
  std::string shown = printable(form.reference);
  if (shown.size() > kLongestShown) shown = shown.substr(0, kLongestShown) + "...";
  return "form " + shown;
}

std::string job_end_words(const JobForm& form, const JobReport& report) {
  const std::string job = form_words(form);
  if (report.state == ipp_job::kAborted) {
    if (has(report.reasons, "job-aborted-by-system"))
      return with_message(job + " was aborted by the print server", report.message);
    return with_message(job + " was aborted by the printer", report.message);
  }
  if (report.state != ipp_job::kCanceled) return {};
  // Someone's cancel says all there is to say.
  if (has(report.reasons, "job-canceled-by-operator")) return job + " was cancelled on the server by an operator";
  if (has(report.reasons, "job-canceled-by-user") && told_as_a_users_cancel(report.message))
    return job + " was cancelled on the server by a user";
  if (has(report.reasons, "job-canceled-at-device")) return with_message(job + " was cancelled at the printer", report.message);
  return with_message(job + " was cancelled on the server", report.message);
}


}  // namespace kirjuri
