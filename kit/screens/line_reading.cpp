// The console's plain line reading: a typed line with its editing keys,
// echoed at the cursor through the console's own operations.
#include "kit/screens/line_reading.h"

#include <algorithm>

#include "kit/channels/console.h"
#include "kit/model/keys.h"

namespace kit {

namespace {

// The text being typed, laid out from its start cell onwards in screen
// coordinates: character i stands i cells after the start, wrapping at
// column 80. The field owns nothing of the screen but the cells it has
// drawn; it reads the screen and changes it through the console.
class LineField {
 public:
  explicit LineField(Console& console) : c_(console) {}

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
      c_.write("", true);
      return;
    }
    const std::size_t n = text_.size();
    if (n > 0 && (start_col_ - 1 + n) % Screen::kCols == 0) {
      put(n - 1, text_[n - 1]);
    } else {
      place(n);
    }
    c_.write("", true);
  }

 private:
  bool in_viewport(int row) const { return row >= s().view_top() && row <= s().view_bottom(); }

  // A pending cursor moves to the next row's column 1 first, where the first
  // glyph would go; done only once something is typed.
  void settle_start() {
    if (settled_) return;
    if (s().cursor_raw_column() > Screen::kCols) c_.write("", true);
    start_row_ = s().cursor_row();
    start_col_ = s().cursor_column();
    settled_ = true;
  }

  // How many characters fit, keeping a cell for the cursor behind them. A
  // start on row 25 below the viewport keeps to that row.
  std::size_t capacity() const {
    std::size_t cells;
    if (in_viewport(start_row_)) {
      cells = static_cast<std::size_t>(s().view_bottom() - s().view_top() + 1) * Screen::kCols -
              static_cast<std::size_t>(start_col_ - 1);
    } else {
      cells = static_cast<std::size_t>(Screen::kCols - start_col_ + 1);
    }
    return std::min<std::size_t>(cells - 1, kPlainLineMax);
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
    while (row_of(n) > s().view_bottom()) {
      c_.move_cursor(s().view_bottom(), 1);
      c_.write("", true);
      --start_row_;
    }
  }

  void put(std::size_t i, char c) {
    c_.move_cursor(row_of(i), col_of(i));
    c_.write(std::string_view(&c, 1));
  }
  void place(std::size_t i) { c_.move_cursor(row_of(i), col_of(i)); }

  const Screen& s() const { return c_.screen(); }

  Console& c_;
  std::string text_;
  std::size_t pos_ = 0;
  std::size_t drawn_ = 0;
  bool settled_ = false;
  int start_row_ = 1, start_col_ = 1;
};

}  // namespace

std::string read_plain_line(Console& console) {
  console.check_break();
  LineField field(console);
  bool overwrite = false;
  for (;;) {
    const std::string key = console.next_key();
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
        return field.text();
      } else if (c == keys::kCtrlC) {
        console.break_flag().raise(BreakKind::kKeyboard);
        console.check_break();
      } else if (c == keys::kEsc) {
        redraw = field.erase_all();
      } else if (c == keys::kBackspace) {
        redraw = field.backspace();
      } else if (c >= 32) {
        if (field.insert(key[0], overwrite)) {
          redraw = true;
        } else {
          console.write("\a");
        }
      }
    }
    if (redraw) field.draw();
  }
}

}  // namespace kit
