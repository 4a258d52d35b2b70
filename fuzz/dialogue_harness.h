// What the two program targets share: the fuzz input typed as keys on a
// console whose every step is counted, a presenter that checks the screen
// rules at each change, and a scratch directory that is the working
// directory while a dialogue runs.
//
// Keys: every byte of the key part is one key, but for
//   0x00 s  the extended key with scan code s;
//   0x0A    a pause: the keys after it are typed only once the program waits
//           for a key, so reading without waiting finds nothing until then
//           (so Ctrl+J, character 10, is the one key the input cannot type);
//   0x1C    the keyboard break (Ctrl+\), raised when the program asks for it;
//   '/'     the name "refs.txt", typed key by key. No typed name holds a
//           slash, so none leaves the scratch directory; the one name under
//           which a target plants its faults is a byte away.
//
// The bound: after taking a key the program must take the next one, wait for
// one with nothing left to type, or end within kStepBound steps (a step is a
// key request or a screen change handed to the presenter). The longest honest
// stretch is a screen run of a target's longest run, a few thousand steps.
//
// While a dialogue runs the working directory is the scratch directory, so
// libFuzzer's corpus and artifact paths must be absolute (fuzz/run.sh makes
// them so).
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/check.h"
#include "fuzz/screen_rules.h"
#include "kit/channels/console.h"
#include "tests/support/scripted_keys.h"

namespace fuzz {

inline constexpr long kStepBound = 50'000;

// The name the '/' key types.
inline constexpr std::string_view kListName = "refs.txt";

// Counts the steps since the last key taken.
class StepBudget {
 public:
  void step() {
    require(++steps_ <= kStepBound,
            "the program takes a key, waits for one or ends within the step bound");
  }
  void key_taken() { steps_ = 0; }

 private:
  long steps_ = 0;
};

// The keys of the input, as the header above reads them, on the scripted key
// source the tests use: it throws testing_support::ScriptExhausted when the
// program waits and nothing is left to type.
class FuzzKeys : public testing_support::ScriptedKeys {
 public:
  FuzzKeys(std::string_view bytes, kit::BreakFlag& brk, StepBudget& budget)
      : ScriptedKeys(&brk), budget_(budget) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char b = bytes[i];
      if (b == '\0') {
        if (++i < bytes.size()) key(std::string{'\0', bytes[i]});
      } else if (b == '\n') {
        pause();
      } else if (b == '\x1c') {
        keyboard_break();
      } else if (b == '/') {
        type(std::string(kListName));
      } else {
        key(std::string(1, b));
      }
    }
  }

  // Runs at every key request; when it returns true the rest of the input is
  // dropped and the program waits with nothing left to type.
  std::function<bool()> on_request;
  // Runs as an Enter or an Esc is taken, before the program has it: the
  // moments its answers are complete, for the checks too costly for every key.
  std::function<void()> on_answer;

 private:
  bool requested() override {
    budget_.step();
    return on_request && on_request();
  }
  void taken(const std::string& key) override {
    budget_.key_taken();
    if (on_answer && (key == "\r" || key == "\x1b")) on_answer();
  }

  StepBudget& budget_;
};

// Checks the cursor rules at every change; at every wait, that rows 24 and 25
// are as the first wait found them (no dialogue writes below its viewport of
// rows 1-23 or 12-21); the whole screen's cells at the end (require_ended).
class CheckingPresenter : public kit::Presenter {
 public:
  explicit CheckingPresenter(StepBudget& budget) : budget_(budget) {}

  void present(const kit::Screen& screen) override {
    budget_.step();
    require_cursor_rules(screen);
    if (!first_) first_ = screen;
    require(same_rows(screen, *first_, 24, 25), "rows 24 and 25 keep what the start left");
  }
  void changed(const kit::Screen& screen) override {
    budget_.step();
    require_cursor_rules(screen);
  }
  // The last screen, when the dialogue has ended or waits.
  void require_ended(const kit::Screen& screen) {
    present(screen);
    require_cell_colours(screen);
  }

 private:
  StepBudget& budget_;
  std::optional<kit::Screen> first_;
};

enum class Outcome { kEnded, kWaiting };

// Runs a dialogue until it ends or waits with nothing left to type.
template <class Dialogue>
Outcome run_dialogue(Dialogue& dialogue) {
  try {
    dialogue.run();
  } catch (const kit::ProgramEnd&) {
    return Outcome::kEnded;
  } catch (const testing_support::ScriptExhausted&) {
    return Outcome::kWaiting;
  }
}

// A directory of the target's own under TMPDIR, emptied for every input.
class ScratchDir {
 public:
  ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/viite-fuzz-XXXXXX";
    require(::mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Empty, and the working directory while it lives.
  class Inside {
   public:
    explicit Inside(const ScratchDir& dir) : back_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
      require(back_ >= 0, "the working directory can be kept");
      for (const auto& entry : std::filesystem::directory_iterator(dir.path_))
        std::filesystem::remove_all(entry.path());  // a link goes, never its target
      require(::chdir(dir.path_.c_str()) == 0, "the scratch directory can be entered");
    }
    ~Inside() {
      if (::fchdir(back_) != 0) std::abort();
      ::close(back_);
    }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

   private:
    int back_;
  };

 private:
  std::string path_;
};

// The bytes of a file, empty when it cannot be read.
inline std::string bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lowest two descriptors not in use.
inline std::pair<int, int> lowest_free_descriptors() {
  const int a = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int b = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  require(a >= 0 && b >= 0, "/dev/null can be opened");
  ::close(a);
  ::close(b);
  return {a, b};
}

// Watches the descriptors a dialogue holds by the lowest free ones (the
// process may have holes above them): while it runs at most file number 1 is
// open, so the lowest free descriptor is at most the second of those free at
// its start, and once it is gone it is the first again. Four system calls a
// look: the targets look as each answer ends.
class Descriptors {
 public:
  Descriptors() : free_(lowest_free_descriptors()) {}
  void require_at_most_one() const {
    require(lowest_free_descriptors().first <= free_.second, "at most one file is open at a time");
  }
  void require_none() const {
    require(lowest_free_descriptors().first == free_.first,
            "no descriptor stays open once the dialogue is gone");
  }

 private:
  std::pair<int, int> free_;
};

}  // namespace fuzz
