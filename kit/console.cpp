// The console: screen operations behind the break check, key reading that
// blocks when idle, the plain line reading, and the ending after a break.
#include "kit/console.h"

#include <algorithm>

#include "kit/failure.h"
#include "kit/keys.h"
#include "kit/numbers.h"

namespace kit {

namespace {

// The text being typed in the plain line reading, laid out from its start
// cell onwards in screen coordinates: character i stands i cells after the
// start, wrapping at column 80. The field owns nothing of the screen but the
// cells it has drawn.
class LineField {
 public:
  explicit LineField(Screen& screen) : s_(screen) {}

  const std::string& text() const { return text_; }

  bool insert(char c, bool overwrite) {
    if (overwrite && pos_ < text_.size()) {
      text_[pos_++] = c;
      return true;
    }
    settle_start();
    if (text_.size() >= capacity()) return false;
    text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(pos_), c);
    ++pos_;
    return true;
  }
  bool backspace() {
    if (pos_ == 0) return false;
    text_.erase(--pos_, 1);
    return true;
  }
  bool erase_under() {
    if (pos_ >= text_.size()) return false;
    text_.erase(pos_, 1);
    return true;
  }
  bool erase_all() {
    if (text_.empty()) return false;
    text_.clear();
    pos_ = 0;
    return true;
  }
  bool move_to(std::size_t pos) {
    pos = std::min(pos, text_.size());
    if (pos == pos_) return false;
    pos_ = pos;
    return true;
  }
  std::size_t pos() const { return pos_; }
  std::size_t size() const { return text_.size(); }

  // Writes the whole text from its start, blanks the cells that the last
  // drawing used beyond it, and puts the cursor on the editing position.
  void draw() {
    settle_start();
    make_room(text_.size());
    for (std::size_t i = 0; i < text_.size(); ++i) put(i, text_[i]);
    for (std::size_t i = text_.size(); i < drawn_; ++i) put(i, ' ');
    drawn_ = text_.size();
    place(pos_);
  }

  // Enter: the cursor goes behind the text and the line ends there, as if
  // the text had been written in one go (a text filling its last row up to
  // column 80 leaves the pending column, so the line end moves one row).
  void finish() {
    if (!settled_) {
      s_.write("", true);
      return;
    }
    const std::size_t n = text_.size();
    if (n > 0 && (start_col_ - 1 + n) % Screen::kCols == 0) {
      put(n - 1, text_[n - 1]);
    } else {
      place(n);
    }
    s_.write("", true);
  }

 private:
  bool in_viewport(int row) const { return row >= s_.view_top() && row <= s_.view_bottom(); }

  // A pending cursor moves to the next row's column 1 first, where the first
  // glyph would go; done only once something is typed.
  void settle_start() {
    if (settled_) return;
    if (s_.cursor_raw_column() > Screen::kCols) s_.write("", true);
    start_row_ = s_.cursor_row();
    start_col_ = s_.cursor_column();
    settled_ = true;
  }

  // How many characters fit, keeping a cell for the cursor behind them. A
  // start on row 25 below the viewport keeps to that row.
  std::size_t capacity() const {
    std::size_t cells;
    if (in_viewport(start_row_)) {
      cells = static_cast<std::size_t>(s_.view_bottom() - s_.view_top() + 1) * Screen::kCols -
              static_cast<std::size_t>(start_col_ - 1);
    } else {
      cells = static_cast<std::size_t>(Screen::kCols - start_col_ + 1);
    }
    return std::min<std::size_t>(cells - 1, Console::kLineMax);
  }

  int row_of(std::size_t i) const {
    return start_row_ + static_cast<int>((start_col_ - 1 + i) / Screen::kCols);
  }
  int col_of(std::size_t i) const {
    return static_cast<int>((start_col_ - 1 + i) % Screen::kCols) + 1;
  }

  // Scrolls the viewport until the cell after character n lies on it.
  void make_room(std::size_t n) {
    if (!in_viewport(start_row_)) return;
    while (row_of(n) > s_.view_bottom()) {
      s_.move_cursor(s_.view_bottom(), 1);
      s_.write("", true);
      --start_row_;
    }
  }

  void put(std::size_t i, char c) {
    s_.move_cursor(row_of(i), col_of(i));
    s_.write(std::string_view(&c, 1));
  }
  void place(std::size_t i) { s_.move_cursor(row_of(i), col_of(i)); }

  Screen& s_;
  std::string text_;
  std::size_t pos_ = 0;
  std::size_t drawn_ = 0;
  bool settled_ = false;
  int start_row_ = 1, start_col_ = 1;
};

}  // namespace

Console::Console(KeySource& keys, Presenter& presenter, BreakFlag& brk)
    : keys_(keys), presenter_(presenter), brk_(brk) {}

void Console::changed() {
  if (int beeps = screen_.take_beeps()) presenter_.beep(beeps);
  presenter_.changed(screen_);
}

void Console::set_colours(int fg, int bg) {
  check_break();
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
  return keys_.poll();
}

std::string Console::wait_key() {
  for (;;) {
    check_break();
    presenter_.present(screen_);
    std::string key = keys_.wait();
    if (!key.empty()) return key;
  }
}

std::string Console::next_key() {
  std::string key = read_key();
  return key.empty() ? wait_key() : key;
}

std::string Console::read_line() {
  check_break();
  LineField field(screen_);
  bool overwrite = false;
  for (;;) {
    const std::string key = next_key();
    bool redraw = false;
    if (keys::is_extended(key)) {
      switch (static_cast<unsigned char>(key[1])) {
        case keys::kLeft: redraw = field.pos() > 0 && field.move_to(field.pos() - 1); break;
        case keys::kRight: redraw = field.move_to(field.pos() + 1); break;
        case keys::kHome: redraw = field.move_to(0); break;
        case keys::kEnd: redraw = field.move_to(field.size()); break;
        case keys::kDelete: redraw = field.erase_under(); break;
        case keys::kInsert: overwrite = !overwrite; break;
        default: break;  // Up, Down and the rest do nothing here
      }
    } else if (key.size() == 1) {
      const auto c = static_cast<unsigned char>(key[0]);
      if (c == keys::kEnter) {
        field.finish();
        changed();
        return field.text();
      } else if (c == keys::kCtrlC) {
        brk_.raise(BreakKind::kKeyboard);
        check_break();
      } else if (c == keys::kEsc) {
        redraw = field.erase_all();
      } else if (c == keys::kBackspace) {
        redraw = field.backspace();
      } else if (c >= 32) {
        if (field.insert(key[0], overwrite)) {
          redraw = true;
        } else {
          screen_.write("\a");
        }
      }
    }
    if (redraw) field.draw();
    changed();
  }
}

void Console::present() { presenter_.present(screen_); }

void Console::check_break() {
  if (brk_.raised()) end_with_break();
}

// A signal from outside or a hang-up ends the program at once, with the
// last screen as it was: the program then ends as that signal.
void Console::end_with_break() {
  if (brk_.get() == BreakKind::kKeyboard) {
    screen_.write("*Break*");
    closing_steps(true);
  }
  throw ProgramEnd{};
}

void Console::closing_steps(bool wait_for_key) {
  screen_.write("", true);
  screen_.write("Hit any key to return to system");
  changed();
  if (wait_for_key) {
    presenter_.present(screen_);
    (void)keys_.wait();  // one key; empty means the wait was given up
  }
  screen_.write("", true);
  changed();
  presenter_.present(screen_);
}

}  // namespace kit
