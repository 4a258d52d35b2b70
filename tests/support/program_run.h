// A whole program on the scripted console, for the dialogue tests of both
// programs: type the answers, run the program until it ends or waits for a
// key the script does not have, then look at the screen it left and at
// every screen it showed on the way.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kit/channels/console.h"
#include "kit/model/break.h"
#include "kit/model/cp437.h"
#include "kit/model/failure_causes.h"
#include "kit/model/program_end.h"
#include "support/scripted.h"
#include "support/screen_text.h"

namespace testing_support {

enum class Outcome { kEnded, kWaiting };

// Keeps every screen the console showed: after each write and at each
// wait. `on_change` (when set) sees each of them as it comes.
class HistoryPresenter : public kit::Presenter {
 public:
  void present(const kit::Screen& screen) override { keep(screen); }
  void changed(const kit::Screen& screen) override { keep(screen); }

  std::vector<kit::Screen> screens;
  std::function<void(const kit::Screen&)> on_change;

 private:
  void keep(const kit::Screen& screen) {
    screens.push_back(screen);
    if (on_change) on_change(screen);
  }
};

// `Dialogue` is built on the console (with `args` after it, then the
// failure causes) and has a run() that ends by throwing kit::ProgramEnd.
template <class Dialogue>
class ProgramRun {
 public:
  template <class... Args>
  explicit ProgramRun(Args&&... args) : dialogue(console, std::forward<Args>(args)..., causes) {}

  // Each text is typed key by key (UTF-8, converted to code page 437); a
  // text that starts with character 0 is one extended key, and kPause
  // holds the keys after it back until the program waits for a key.
  ProgramRun& answer(std::initializer_list<std::string> texts) {
    for (const auto& t : texts) {
      if (t == kPause)
        keys.pause();
      else if (t == kTimePasses)
        keys.time_passes();
      else if (!t.empty() && t[0] == '\0')
        keys.key(t);
      else
        keys.type(kit::cp437(t));
    }
    return *this;
  }
  static inline const std::string kPause = std::string("\0pause", 6);
  // A wait with a deadline passes it with no key (a tick of the console).
  static inline const std::string kTimePasses = std::string("\0time", 5);

  // Runs the program until it ends or waits for a key the script lacks. A
  // break that escapes the dialogue's loop gets the ending the program's
  // top gives it.
  Outcome go() {
    try {
      dialogue.run();
    } catch (const kit::ProgramEnd&) {
      return Outcome::kEnded;
    } catch (const kit::BreakOutcome&) {
      console.break_ending();
      return Outcome::kEnded;
    } catch (const ScriptExhausted&) {
      return Outcome::kWaiting;
    }
  }

  const kit::Screen& screen() const { return console.screen(); }
  // Columns col.. of a row as UTF-8, trailing blanks removed.
  std::string text(int row, int col = 1) const { return trimmed_row(screen(), row, col); }
  // The first screen shown whose row reads `text` from column 1, or null.
  const kit::Screen* shown(int row, const std::string& text) const {
    for (const auto& s : presenter.screens)
      if (trimmed_row(s, row, 1) == text) return &s;
    return nullptr;
  }
  // Runs `action` once, as soon as a shown screen holds `text`.
  void when_shown(const std::string& text, std::function<void()> action) {
    presenter.on_change = [cp = kit::cp437(text), action = std::move(action),
                           done = false](const kit::Screen& s) mutable {
      for (int row = 1; row <= kit::Screen::kRows && !done; ++row)
        if (s.row_text(row).find(cp) != std::string::npos) {
          done = true;
          action();
        }
    };
  }
  // Raise the keyboard break as soon as a shown screen holds `text`.
  void break_when_shown(const std::string& text) {
    when_shown(text, [this] { brk.raise(kit::BreakKind::kKeyboard); });
  }

  kit::BreakFlag brk;
  ScriptedKeys keys{&brk};
  HistoryPresenter presenter;
  kit::Console console{keys, presenter, brk};
  kit::FailureCauses causes;  // what the program would tell below its last screen
  Dialogue dialogue;
};

}  // namespace testing_support
