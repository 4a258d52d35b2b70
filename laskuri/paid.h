// laskuri --paid LIST BANKFILE... [--unpaid OUT]: which references of a list
// the bank's files paid.
//
// LIST is a reference list file (laskuri/ledger.h reads it), found by its
// name in any case as kirjuri finds a list (kit/system/path_resolution.h); a
// line longer than kLongestListLine refuses it as soon as it is read. Each
// BANKFILE a reference payment file (laskuri/reference_payments.h) or a
// camt.054 notification (laskuri/camt054.h), told apart by their first
// character ("<" after an optional byte order mark and blanks: XML); "-" is
// standard input, once. OUT that is one of the inputs (the same file, by
// any name or link) is refused before anything is read. Every bank file is
// read whole before anything is written: a file refused gives its name, its
// record or line and what is wrong, exit status 1, nothing on standard
// output and nothing written to OUT.
//
// Then the lines go to standard output (laskuri/ledger.h); once they are
// all written, the unpaid references to OUT as a reference list file,
// written beside OUT under a name of its own and renamed over it once it is
// whole on the disk, and the summary to standard error. Lines that cannot be
// written (a reader that has gone, a full disk) end the run with status 1,
// their cause, and no OUT. Memory that runs out is told in words, status 1.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace laskuri {

// Longer than any line of a reference list can be.
inline constexpr std::size_t kLongestListLine = 1024;

struct PaidRequest {
  std::string list;
  std::vector<std::string> bank_files;
  std::optional<std::string> unpaid;
};

// The arguments, --paid first; the request, or the line that refuses them
// (without "laskuri: " and the line end).
std::variant<PaidRequest, std::string> parse_paid(const std::vector<std::string_view>& args);

// Carries the request out: lines to `out_fd`, the summary and any failure
// to `err`. `in_fd` is standard input, for "-". Returns the exit status:
// 0; 1 when a file cannot be read, is refused, the lines or OUT cannot be
// written, or memory runs out; 2 when OUT is one of the inputs.
int run_paid(const PaidRequest& request, int in_fd, int out_fd, std::FILE* err);

// The summary's lines as `err` gets them.
struct Summary;
std::string summary_text(const Summary& s);

}  // namespace laskuri
