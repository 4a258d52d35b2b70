// laskuri's whole dialogue driven by the fuzz input, on a console that counts
// its steps, writing its reference list files into a scratch directory.
//
// Input: byte 0 chooses what the name REFS.TXT stands for in the scratch
// directory (bits 0-2) and whether the display refuses colours (bit 3);
// byte 1 the size limit on written files (0: none; else byte 1 times 509
// bytes, never below the input's size so that libFuzzer can still keep it):
// beyond it a write stops in the middle of a line, as on a full disk. The
// rest are keys (fuzz/dialogue_harness.h; '/' types "refs.txt").
//   0, 7  nothing: the run makes a fine new file
//   1     an existing file
//   2     a link to /dev/full
//   3     a link into a missing directory
//   4     a directory
//   5     a FIFO that nobody reads
//   6     a link to itself
//
// A run is at most kLongestRun references: an input that asks for a longer
// one ends at its next key request once the run checks passed it, so no
// input makes the fuzzer wait for a 32000-line run.
//
// Properties, besides no crash, no sanitizer report and no hang:
//  - the cursor rules at every change, rows 24 and 25 as the start left them
//    at every wait, every cell's colours in range at the end;
//  - every file in the scratch directory is whole lines, each ending in CR LF,
//    each a base followed by its 7-3-1 check digit, each base the successor
//    of the one before (the existing file may also hold its old bytes);
//  - the existing file keeps its bytes unless the overwrite question was
//    asked;
//  - a run that reached the last screen wrote exactly its run count of lines,
//    the first the reference of the first base as typed;
//  - at most one file is open as each answer ends, none once the dialogue
//    is gone.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/dialogue_harness.h"
#include "fuzz/list_file_rules.h"
#include "laskuri/dialogue.h"
#include "kit/payments/reference.h"
#include "kit/model/cp437.h"
#include "kit/model/failure.h"
#include "kit/system/path_resolution.h"

namespace {

namespace fs = std::filesystem;
using fuzz::bytes_of;
using fuzz::Outcome;
using fuzz::require;

constexpr double kLongestRun = 2000;
constexpr std::size_t kLimitStep = 509;
const std::string kOldBytes = "old\r\ncontent";
const std::string kPlanted = "REFS.TXT";

void plant(unsigned world) {
  switch (world) {
    case 1: std::ofstream(kPlanted, std::ios::binary) << kOldBytes; break;
    case 2: fs::create_symlink("/dev/full", kPlanted); break;
    case 3: fs::create_symlink("missing/REFS.TXT", kPlanted); break;
    case 4: fs::create_directory(kPlanted); break;
    case 5: require(::mkfifo(kPlanted.c_str(), 0600) == 0, "a FIFO can be made"); break;
    case 6: fs::create_symlink(kPlanted, kPlanted); break;
    default: break;
  }
}

// Files written beyond `limit` bytes fail with EFBIG (SIGXFSZ is ignored, as
// the programs do) until the limit is lifted again. The limit holds for every
// file the process writes, stderr too when it is a file (the reports of a
// sanitizer would be lost): fuzz/run.sh pipes it, and a broken property lifts
// the limit before its report.
class SizeLimit {
 public:
  explicit SizeLimit(rlim_t limit) {
    require(::getrlimit(RLIMIT_FSIZE, &old_) == 0, "the file size limit can be read");
    if (limit == 0) return;
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = limit;
    require(::setrlimit(RLIMIT_FSIZE, &lower) == 0, "the file size limit can be set");
    fuzz::before_report = [] { ::setrlimit(RLIMIT_FSIZE, &old_); };
  }
  ~SizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    fuzz::before_report = nullptr;
  }
  SizeLimit(const SizeLimit&) = delete;
  SizeLimit& operator=(const SizeLimit&) = delete;

 private:
  static inline rlimit old_{};  // one limit at a time; the report's hook needs it without a capture
};

// The lines of a reference list file, each checked: whole, a base and its
// check digit, each base the successor of the one before.
std::vector<std::string> reference_lines(const std::string& bytes, const std::string& name) {
  std::vector<std::string> lines;
  require(bytes.empty() || bytes.ends_with("\r\n"), "a written file ends with a whole line", name);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    const std::string line = bytes.substr(at, end - at);
    at = end + 2;
    require(line.size() >= 2 && line.find_first_of("\r\n") == std::string::npos,
            "a line is a base and its check digit, with no CR or LF in it", line);
    const std::string base = line.substr(0, line.size() - 1);
    require(line.back() == fuzz::expected_check_digit(base),
            "a line ends in the 7-3-1 check digit of its base", line);
    if (!lines.empty()) {
      const std::string before = lines.back().substr(0, lines.back().size() - 1);
      std::string next;
      try {
        next = kit::successor(before);
      } catch (const kit::Failure&) {
        require(false, "a line follows only a base that has a successor", line);
      }
      require(base == next, "each base is the successor of the one before", line);
    }
    lines.push_back(line);
  }
  return lines;
}

void require_lists_in_scratch_dir() {
  for (const auto& entry : fs::directory_iterator(".")) {
    if (entry.is_symlink() || !entry.is_regular_file()) continue;  // a link first: it may loop
    const std::string bytes = bytes_of(entry.path());
    const std::string name = entry.path().filename().string();
    if (name == kPlanted && bytes == kOldBytes) continue;
    reference_lines(bytes, name);
  }
}

bool on_overwrite_question(const kit::Screen& s) {
  static const std::string question = kit::cp437("Tiedosto on olemassa. Jatketaanko (k/e) ? ");
  return s.row_text(16).substr(9).starts_with(question);
}

// The last screen and no other ending: a quit clears the viewport, a screen
// run ends in rows 12-21, and the report or a break leave the cursor below
// "Hit any key to return to system".
bool on_last_screen(const kit::Screen& s, const std::string& destination) {
  const std::string named = kit::cp437("Voit tulostaa tiedoston ") + destination;
  const std::string program = kit::cp437("viitesiirtolomakkeelle ohjelmalla KIRJURI");
  return s.view_top() == 1 && s.view_bottom() == 23 && s.cursor_row() == 18 &&
         s.cursor_raw_column() == 1 && s.row_text(16).substr(9).starts_with(named) &&
         s.row_text(17).substr(9).starts_with(program);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDir scratch;
  if (size < 2) return 0;
  const fuzz::ScratchDir::Inside inside(scratch);
  plant(data[0] & 7u);
  const fuzz::Descriptors descriptors;
  bool asked = false;  // the overwrite question was on the screen

  Outcome outcome;
  kit::Screen last;
  laskuri::State state;
  std::string typed_first;  // the first base as the last answer ended
  {
    const rlim_t limit = data[1] == 0 ? 0 : std::max<rlim_t>(data[1] * kLimitStep, size);
    const SizeLimit size_limit(limit);
    kit::BreakFlag brk;
    fuzz::StepBudget budget;
    fuzz::FuzzKeys keys(fuzz::text_of(data + 2, size - 2), brk, budget);
    fuzz::CheckingPresenter presenter(budget);
    kit::Console console(keys, presenter, brk);
    console.set_refuses_colours((data[0] & 8u) != 0);
    kit::FailureCauses causes;
    laskuri::Dialogue dialogue(console, causes);
    keys.on_answer = [&] {
      descriptors.require_at_most_one();
      asked = asked || on_overwrite_question(console.screen());
      typed_first = dialogue.state().first_base;
    };
    keys.on_request = [&] {
      const double count = dialogue.state().run_count;
      return count > kLongestRun && count <= 32000;
    };
    outcome = fuzz::run_dialogue(dialogue, console);
    last = console.screen();
    presenter.require_ended(last);
    state = dialogue.state();
  }
  descriptors.require_none();
  if ((data[0] & 7u) == 1 && bytes_of(kPlanted) != kOldBytes)
    require(asked, "an existing file is replaced only after the overwrite question");

  require_lists_in_scratch_dir();
  if (outcome == Outcome::kEnded && on_last_screen(last, state.destination)) {
    const std::string bytes = bytes_of(kit::resolve_path(state.destination));
    const std::vector<std::string> lines = reference_lines(bytes, state.destination);
    require(static_cast<double>(lines.size()) == std::floor(state.run_count),
            "a finished run wrote its run count of lines", state.destination);
    require(lines[0] == typed_first + fuzz::expected_check_digit(typed_first),
            "a finished run's first line is the reference of the first base as typed",
            lines[0]);
  }
  return 0;
}
