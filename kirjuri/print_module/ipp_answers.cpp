/*
 * Reads IPP answers through libcups into plain strings, numbers and job reports. The small readers
 * look an attribute up by name and fall back to an empty or given value when it is absent;
 * job_report builds on them, and job_told passes its result to the job ledger as purged, lost or
 * seen. The two last functions stand apart: one sorts a refusal's status into a stop cause, the
 * other strips a URI for display.
 */
#include "kirjuri/print_module/ipp_answers.h"

#include <chrono>

#include "kit/model/failure.h"
#include "kit/model/printer_failures.h"

namespace kirjuri {

std::string text_of(ipp_t* ipp, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
  return s ? s : "";
}

int number_of(ipp_t* ipp, const char* name, int none) {
  // The tag is checked because the attribute is found whatever its type; a range or a text under
  // this name gives none.
  ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  return a && ippGetValueTag(a) == IPP_TAG_INTEGER ? ippGetInteger(a, 0)
         : a && ippGetValueTag(a) == IPP_TAG_ENUM  ? ippGetInteger(a, 0)
                                                   : none;
}

std::vector<std::string> texts_of(ipp_attribute_t* a) {
  std::vector<std::string> all;
  for (int i = 0; a && i < ippGetCount(a); ++i)
    if (const char* s = ippGetString(a, i, nullptr)) all.emplace_back(s);
  return all;
}

std::vector<std::string> texts_of(ipp_t* ipp, const char* name) {
  return texts_of(ippFindAttribute(ipp, name, IPP_TAG_ZERO));
}

bool offers(ipp_t* ipp, int operation) {
  ipp_attribute_t* a = ippFindAttribute(ipp, "operations-supported", IPP_TAG_ENUM);
  for (int i = 0; a && i < ippGetCount(a); ++i)
    if (ippGetInteger(a, i) == operation) return true;
  return false;
}

JobReport job_report(ipp_t* answer) {
  JobReport report{number_of(answer, "job-state", 0), texts_of(answer, "job-state-reasons"),
                   text_of(answer, "job-state-message"), number_of(answer, "time-at-processing", 0)};
  // A state without reasons counts as no state, so job_told reports such a job lost even if a
  // state came with it.
  if (report.reasons.empty()) report.state = 0;
  return report;
}

void job_told(JobLedger& ledger, int id, ipp_t* answer) {
  const auto now = std::chrono::steady_clock::now();
  if (!answer) return ledger.purged(id, now);
  const JobReport report = job_report(answer);
  if (report.state == 0) return ledger.lost(id, now);
  ledger.state_seen(id, report, now);
}

kit::StopCause request_failure_kind(int status) {
  using kit::StopCause;
  switch (kit::printer_request_failure(status)) {
    case kit::kPermissionDenied: return StopCause::kNotAllowed;
    case kit::kDeviceFault: return StopCause::kQueueStopped;  // not accepting jobs
    default:
      // These two statuses are about the job as sent, its format or its options, not about the
      // printer.
      return status == IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED || status == IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES
                 ? StopCause::kRefused
                 : StopCause::kUnknown;
  }
}

std::string shown_uri(const std::string& uri) {
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  // Statuses below OK are errors; those above it are mere warnings, such as an unknown scheme, and
  // pass.
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                      &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return {};
  char shown[1024];
  // The null in the user's place is what leaves the name and password out.
  if (httpAssembleURI(HTTP_URI_CODING_ALL, shown, sizeof shown, scheme, nullptr, host, port, resource) <
      HTTP_URI_STATUS_OK)
    return {};
  return shown;
}

}  // namespace kirjuri
