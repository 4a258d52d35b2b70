// The console: screen operations behind the break check, key reading that
// blocks when idle, and the ending after a break.
#include "kit/channels/console.h"

#include "kit/model/answers.h"
#include "kit/model/failure.h"
#include "kit/model/keys.h"
#include "kit/model/numbers.h"

namespace kit {

Console::Console(KeySource& keys, Presenter& presenter, BreakFlag& brk)
    : keys_(keys), presenter_(presenter), brk_(brk) {}

void Console::changed() {
  if (int beeps = screen_.take_beeps()) presenter_.beep(beeps);
  presenter_.changed(screen_);
}

void Console::set_colours(int fg, int bg) {
  check_break();
  // The break check comes first, so a raised break wins over the refusal.
  if (refuses_colours_) throw Failure{kIllegalFunctionCall};
  screen_.set_colours(fg, bg);
}

void Console::set_viewport(int top, int bottom) {
  check_break();
  screen_.set_viewport(top, bottom);
}

void Console::clear_viewport() {
  check_break();
  screen_.clear_viewport();
  changed();
}

void Console::move_cursor(std::optional<int> row, std::optional<int> col) {
  check_break();
  screen_.move_cursor(row, col);
}

void Console::show_cursor() {
  check_break();
  screen_.show_cursor();
}

int Console::cursor_column() const { return screen_.cursor_column(); }

void Console::write(std::string_view text, bool end_line) {
  check_break();
  screen_.write(text, end_line);
  changed();
}

void Console::write_number(float value, bool end_line) {
  check_break();
  screen_.write(print_form(value), end_line);
  changed();
}

std::string Console::read_key() {
  check_break();
  if (!typed_.empty()) {
    std::string key = std::move(typed_.front());
    typed_.pop_front();
    return key;
  }
  return keys_.poll();
}

void Console::watch_for_stop(bool on) {
  watching_ = on;
  // Cleared at the start and the end of a watch, so a stop seen in one run cannot end the next;
  // keys in typed_ stay for read_key().
  stopped_ = false;
}

bool Console::stop_requested() {
  if (!watching_ || stopped_) return stopped_;
  for (std::string key = keys_.poll(); !key.empty(); key = keys_.poll()) {
    typed_.push_back(std::move(key));
    if (is_stop_key(typed_.back())) {
      // The loop goes on after the stop: 1, Esc, 2 typed before one look leave 2 in typed_, and a
      // second Esc would drop that too.
      typed_.clear();
      stopped_ = true;
    }
  }
  return stopped_;
}

bool Console::is_stop_key(std::string_view key_text) { return is_esc_key(key_text); }

void Console::drop_typeahead() {
  typed_.clear();
  stopped_ = false;
  while (!keys_.poll().empty()) {
  }
}

// Asks only the key source, so keys held in typed_ are passed over here; next_key() takes those
// first.
std::string Console::wait_key() {
  for (;;) {
    check_break();
    presenter_.present(screen_);
    std::string key = tick_ ? keys_.wait_for(tick_every_) : keys_.wait();
    if (!key.empty()) return key;
    // An empty key may also mean a wait cut short by a break. A tick that writes would throw
    // BreakOutcome then, so it is skipped and the check at the top of the loop throws instead.
    if (tick_ && !brk_.raised()) tick_();
  }
}

void Console::while_waiting(std::function<void()> tick, std::chrono::milliseconds every) {
  // Kept until the next call, so a tick that captures references must be taken off before they
  // end, as recovery_question() does in a destructor.
  tick_ = std::move(tick);
  tick_every_ = every;
}

std::string Console::next_key() {
  std::string key = read_key();
  return key.empty() ? wait_key() : key;
}

void Console::present() { presenter_.present(screen_); }

void Console::check_break() {
  if (brk_.raised()) throw BreakOutcome{};
}

// A signal from outside or a hang-up ends the program at once, with the
// last screen as it was: the program then ends as that signal.
void Console::break_ending() {
  if (brk_.get() != BreakKind::kKeyboard) return;
  // Straight to screen_: the flag is still raised, and write() would throw BreakOutcome again.
  screen_.write("*Break*");
  closing_steps(true);
}

void Console::closing_steps(bool wait_for_key) {
  screen_.write("", true);
  screen_.write("Hit any key to return to system");
  changed();
  if (wait_for_key) {
    // The prompt must be on the display before the wait blocks. wait_key() cannot serve after a
    // break, as its own check would throw.
    presenter_.present(screen_);
    (void)keys_.wait();  // one key; empty means the wait was given up
  }
  screen_.write("", true);
  changed();
  presenter_.present(screen_);
}

}  // namespace kit
