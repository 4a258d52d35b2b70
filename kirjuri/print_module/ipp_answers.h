// What the print server's answers say, read out of their IPP attributes:
// a text, a number, a list of texts, the operations a printer offers, a
// job's state as the job ledger takes it, a URI as it may be shown.
#pragma once

#include <cups/cups.h>

#include <string>
#include <vector>

#include "kirjuri/print_module/job_ledger.h"

namespace kirjuri {

// The first text of the attribute `name`; empty when there is none.
std::string text_of(ipp_t* ipp, const char* name);
// Its integer or enum; `none` when there is none.
int number_of(ipp_t* ipp, const char* name, int none);
// Every text of the attribute `a` (none: null).
std::vector<std::string> texts_of(ipp_attribute_t* a);
std::vector<std::string> texts_of(ipp_t* ipp, const char* name);
// The printer lists `operation` in operations-supported.
bool offers(ipp_t* ipp, int operation);

// A job's state as the server told it in `answer`; state 0 when it told
// no state or no reasons for it, which every job has (at least "none"): a
// job CUPS keeps only as a number, its files lost in a restart, which will
// never print.
JobReport job_report(ipp_t* answer);
// What the server answered of job `id` (null: it does not know it), to the
// ledger.
void job_told(JobLedger& ledger, int id, ipp_t* answer);

// What a request the server refused with `status` says of the stop.
kit::StopCause request_failure_kind(int status);

// A URI as it may be shown: without the user and password it may carry;
// empty when it is no URI.
std::string shown_uri(const std::string& uri);

}  // namespace kirjuri
