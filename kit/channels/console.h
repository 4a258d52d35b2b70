// The console the dialogues talk to: the screen model, a key source, a
// presenter and the break flag.
//
// Coordinates are the screen's (rows 1-25, columns 1-80). Every operation
// that changes the screen or reads a key first looks at the break flag and,
// when it is raised, throws BreakOutcome without doing anything; screen(),
// cursor_column() and present() only look at what is there and do not. The
// ending after a break (break_ending) and the closing steps are operations
// of their own, run by the dialogue loop or the program's top, and never
// look at the flag.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/channels/key_source.h"
#include "kit/channels/presenter.h"
#include "kit/model/break.h"
#include "kit/model/screen.h"

namespace kit {

class Console final : public StopLook {
 public:
  Console(KeySource& keys, Presenter& presenter, BreakFlag& brk);

  const Screen& screen() const { return screen_; }
  BreakFlag& break_flag() { return brk_; }

  // A display that refuses colour requests (failure 5 for every call), used
  // where a console cannot show colours at all.
  void set_refuses_colours(bool refuses) { refuses_colours_ = refuses; }

  void set_colours(int fg, int bg);
  void set_viewport(int top, int bottom);
  void clear_viewport();
  void move_cursor(std::optional<int> row, std::optional<int> col);
  void show_cursor();
  int cursor_column() const;
  void write(std::string_view text, bool end_line = false);
  // A number in its print form (number text and one blank).
  void write_number(float value, bool end_line = false);

  // Read a key without waiting: the key text, or empty. Keys that the
  // stop look took meanwhile come first, in the order they were typed.
  std::string read_key();

  // The user's stop (StopLook) while a printer write or wait is held in a
  // continuous run: while watched, a look takes the keys typed meanwhile
  // and an Esc among them is the stop; the keys before it are dropped with
  // it, those after it stay for read_key(). A stop once seen stays
  // requested until the watch ends or the keys typed ahead are dropped.
  void watch_for_stop(bool on);
  bool stop_requested() override;
  // The key that is the user's stop: Esc. Decided here alone, for the stop
  // look and for the look before each form of a continuous run.
  static bool is_stop_key(std::string_view key_text);
  // Drops every key typed so far, and a stop seen: a screen that has just
  // been drawn is answered only by keys typed once it is there.
  void drop_typeahead();
  // Wait for the next key (the screen is presented first): never empty.
  // While a tick is set, it runs whenever `every` passes with no key, and
  // may write to the screen (a line that tells what is known meanwhile).
  std::string wait_key();
  // Sets the tick of wait_key(), or none (an empty function).
  void while_waiting(std::function<void()> tick, std::chrono::milliseconds every);
  // The next key: read_key(), and when none is waiting, wait_key(). The
  // dialogues' "poll until a key comes" loops use this so that an idle
  // program blocks in the kernel instead of spinning.
  std::string next_key();

  // The text of n characters c.
  static std::string repeat(int n, char c) { return n > 0 ? std::string(n, c) : std::string(); }

  // Draw the screen now (at exit).
  void present();

  // Throws BreakOutcome when the break flag is raised.
  void check_break();

  // The ending after a break: on a keyboard break "*Break*" at the cursor
  // and the closing steps with their key wait; after a signal from outside
  // or a hang-up nothing, the last screen stays as it was.
  void break_ending();

  // The closing steps of the failure report and of a break: a line end,
  // "Hit any key to return to system", a wait for one key (when asked), a
  // line end; then the screen is presented. A wait that the key source
  // gives up (empty: interrupted, or the terminal is gone) ends the waiting.
  void closing_steps(bool wait_for_key);

 private:
  // Hands written beeps and the change to the presenter.
  void changed();

  KeySource& keys_;
  Presenter& presenter_;
  BreakFlag& brk_;
  Screen screen_;
  bool refuses_colours_ = false;
  bool watching_ = false;
  bool stopped_ = false;
  std::deque<std::string> typed_;  // taken by the stop look, not yet read
  std::function<void()> tick_;
  std::chrono::milliseconds tick_every_{0};
};

}  // namespace kit
