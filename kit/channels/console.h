// The console the dialogues talk to: the screen model, a key source, a
// presenter and the break flag.
//
// Coordinates are the screen's (rows 1-25, columns 1-80). Every operation
// first looks at the break flag: a keyboard break writes "*Break*" at the
// cursor, runs the closing steps and ends the program (throws ProgramEnd); a
// signal from outside or a hang-up ends it at once, adding nothing to the
// screen. Break is not a Failure, so no armed handler can catch it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/model/break.h"
#include "kit/model/screen.h"

namespace kit {

// The end of the program, thrown through the dialogue and caught where the
// program was started, which restores the terminal and exits with status 0
// (after a signal from outside: ends as that signal).
struct ProgramEnd {};

// Where keys come from.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key text, or empty when no key is waiting. Never blocks.
  virtual std::string poll() = 0;
  // Blocks until a key comes and returns its key text; returns empty when the
  // wait was interrupted (the caller then looks at the break flag).
  virtual std::string wait() = 0;
};

// Where the screen model is shown.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // Draw the screen now: called before every wait for a key and at exit.
  virtual void present(const Screen& screen) = 0;
  // The screen changed during output; a presenter may draw it when its last
  // frame is old enough (a bounded frame rate), or not at all.
  virtual void changed(const Screen& screen) { (void)screen; }
  // Beeps (code 7) were written; the console hands them over right after the
  // writing, before changed().
  virtual void beep(int count) { (void)count; }
};

class Console {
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

  // Read a key without waiting: the key text, or empty.
  std::string read_key();
  // Wait for the next key (the screen is presented first): never empty.
  std::string wait_key();
  // The next key: read_key(), and when none is waiting, wait_key(). The
  // dialogues' "poll until a key comes" loops use this so that an idle
  // program blocks in the kernel instead of spinning.
  std::string next_key();

  // The text of n characters c.
  static std::string repeat(int n, char c) { return n > 0 ? std::string(n, c) : std::string(); }

  // Draw the screen now (at exit).
  void present();

  // Look at the break flag; on a keyboard break write "*Break*" and run the
  // closing steps, on any break throw ProgramEnd.
  void check_break();

  // The closing steps of the failure report and of a break: a line end,
  // "Hit any key to return to system", a wait for one key (when asked), a
  // line end; then the screen is presented. They do not look at the break
  // flag, and a wait that the key source gives up (empty: interrupted, or
  // the terminal is gone) ends the waiting.
  void closing_steps(bool wait_for_key);

 private:
  [[noreturn]] void end_with_break();
  // Hands written beeps and the change to the presenter.
  void changed();

  KeySource& keys_;
  Presenter& presenter_;
  BreakFlag& brk_;
  Screen screen_;
  bool refuses_colours_ = false;
};

}  // namespace kit
