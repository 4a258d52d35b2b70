// A small program on the real terminal for the end-to-end tests: the title
// screen, then answers read with the line editor and echoed below the
// prompt, until the answer is "Esc" or "quit". A few answers show more:
//   keys     each following key's text as numbers, until the key q
//   glyphs   every code page 437 glyph that writing shows as a glyph
//   colours  a letter in every foreground on every background
//   long     32000 lines written as fast as the console takes them
//   throw    an exception out of the program body
//   abort    a crash (SIGABRT)
//   n=TEXT   echoes the number text of TEXT's lenient conversion instead
// With E2E_DUMP set, the screen model is written to that file whenever the
// program waits at its prompt and when it ends, so that a test can hold what
// the terminal shows against what the model holds: one line per row of 80
// "byte,fg,bg" cells, then "cursor ROW COLUMN VISIBLE".
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "laskuri/title.h"
#include "kit/channels/console.h"
#include "kit/screens/line_editor.h"
#include "kit/model/numbers.h"
#include "kit/terminal/terminal.h"
#include "kit/screens/title.h"

namespace {

constexpr int kPromptRow = 23;
constexpr int kEchoRow = 24;

void show_keys(kit::Console& c) {
  c.set_colours(7, 0);
  c.clear_viewport();
  c.write("keys:");
  for (;;) {
    const std::string key = c.next_key();
    if (key == "q") return;
    std::string codes;
    for (char ch : key) codes += (codes.empty() ? "" : "/") + std::to_string(static_cast<unsigned char>(ch));
    c.write(" " + codes);
  }
}

bool acts_when_written(int byte) {
  return byte == 7 || byte == 9 || byte == 10 || byte == 11 || byte == 12 || byte == 13 || (byte >= 28 && byte <= 31);
}

// Row 2 + n holds the bytes 32n to 32n + 31; bytes that act when written are
// blanks.
void show_glyphs(kit::Console& c) {
  c.set_colours(7, 0);
  c.clear_viewport();
  c.write("glyphs:");
  for (int byte = 0; byte < 256; ++byte) {
    if (byte % 32 == 0) c.move_cursor(2 + byte / 32, 1);
    c.write(std::string(1, acts_when_written(byte) ? ' ' : static_cast<char>(byte)));
  }
}

// Row 2 + fg holds "X" in foreground fg on the backgrounds 0-15, two columns
// apart; rows 18 and 19 the blinking foregrounds 16 and 31.
void show_colours(kit::Console& c) {
  c.set_colours(7, 0);
  c.clear_viewport();
  c.write("colours:");
  auto row_of = [&](int fg, int row) {
    for (int bg = 0; bg < 16; ++bg) {
      c.move_cursor(row, 1 + 2 * bg);
      c.set_colours(fg, bg);
      c.write("X");
    }
  };
  for (int fg = 0; fg < 16; ++fg) row_of(fg, 2 + fg);
  row_of(16, 18);
  row_of(31, 19);
  c.set_colours(7, 0);
}

void write_long(kit::Console& c) {
  c.set_colours(7, 0);
  c.clear_viewport();
  for (int n = 1; n <= 32000; ++n) c.write("line " + std::to_string(n), true);
}

void dump(const kit::Console& c) {
  const char* path = std::getenv("E2E_DUMP");
  if (!path) return;
  const std::string temporary = std::string(path) + ".new";
  {
    std::ofstream out(temporary);
    const kit::Screen& s = c.screen();
    for (int row = 1; row <= kit::Screen::kRows; ++row) {
      for (int col = 1; col <= kit::Screen::kCols; ++col) {
        const kit::Cell& cell = s.at(row, col);
        out << (col > 1 ? " " : "") << int(cell.ch) << ',' << int(cell.fg) << ',' << int(cell.bg);
      }
      out << '\n';
    }
    out << "cursor " << s.cursor_row() << ' ' << s.cursor_raw_column() << ' ' << s.cursor_visible() << '\n';
  }
  std::rename(temporary.c_str(), path);  // whole, or not at all
}

void body(kit::Console& c) {
  kit::draw_title(c, 1, laskuri::title());
  c.set_colours(7, 0);
  for (;;) {
    c.move_cursor(kPromptRow, 1);
    c.write("> " + std::string(70, ' '));
    c.move_cursor(kPromptRow, 3);
    dump(c);
    const std::string answer = kit::read_answer(c);
    if (answer == "keys") show_keys(c);
    if (answer == "glyphs") show_glyphs(c);
    if (answer == "colours") show_colours(c);
    if (answer == "long") write_long(c);
    if (answer == "throw") throw std::runtime_error("thrown on request");
    if (answer == "abort") std::abort();
    const std::string echo = answer.rfind("n=", 0) == 0
                                 ? kit::number_text(kit::to_single(kit::lenient(answer.substr(2))))
                                 : answer;
    c.move_cursor(kEchoRow, 1);
    c.write("= [" + echo + "]" + std::string(70 - echo.size() % 70, ' '));
    if (answer == "Esc" || answer == "quit") {
      dump(c);
      return;
    }
  }
}

}  // namespace

int main() {
  const kit::FailureCauses none;
  return kit::run_on_terminal("terminal_fixture", none, body);
}
