// laskuri from a script: the runs and checks that need no terminal.
//
//   laskuri --run FIRST LAST [--output FILE] [--rf]
//   laskuri --check REF...
//   laskuri --paid LIST BANKFILE... [--unpaid OUT]   (laskuri/paid.h)
//
// A run writes the same bytes as the dialogue's file run for the same two
// base numbers (code page 437, CR LF, the same successor rule), with no
// limit on the count, in blocks of kBlockSize in constant memory; --rf
// writes the RF creditor reference of each line instead. A run into a
// file (--output) is written beside it and takes its place only once it is
// whole: a run that fails or is killed leaves the file as it was. A check prints one
// line per reference: its printed form, a tab, then "ok" or the reason.
//
// Exit statuses: 0 done (every reference valid); 1 a write failed (one line
// with its cause; a reader that has gone is no news and says nothing), or a
// reference is not valid; 2 a bad argument (one line naming it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "laskuri/paid.h"
#include "laskuri/run_lines.h"

namespace laskuri {

inline constexpr int kScriptFailed = 1;
inline constexpr int kScriptBadArguments = 2;

// What a script's command line asks for.
struct ScriptRequest {
  enum class Kind { kRun, kCheck, kPaid, kBad } kind = Kind::kBad;
  // kRun: the first base as given (leading zeros are part of its first
  // line, as in the dialogue), the count, the file or standard output.
  std::string first;
  std::uint64_t count = 0;
  std::optional<std::string> output;
  bool rf = false;
  // kCheck: the references as given.
  std::vector<std::string> references;
  // kPaid: the list, the bank files and OUT.
  PaidRequest paid;
  // kBad: the one line that names the argument, without its line end.
  std::string error;
};

// True when the arguments after the program name ask for a script run or
// check (the first of them is --run, --check or --paid).
bool is_script(const std::vector<std::string_view>& args);

// The arguments after the program name; is_script(args) holds.
ScriptRequest parse_script(const std::vector<std::string_view>& args);

// The size of the blocks a run is written in, as the dialogue's file run.
inline constexpr std::size_t kBlockSize = 64 * 1024;

// Carries out a script request: the run to its file or to `out_fd`, the
// verdicts to `out_fd`; messages to `err`. Returns the exit status.
int run_script(const ScriptRequest& request, int out_fd, std::FILE* err);

// The whole of it for main: SIGPIPE and SIGXFSZ are ignored, so a reader
// that has gone and the file size limit come back as write errors.
int script_main(const std::vector<std::string_view>& args);

}  // namespace laskuri
