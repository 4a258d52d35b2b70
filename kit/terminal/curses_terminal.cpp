// The Linux terminal while a program runs: frames and keys over curses.
#include "kit/terminal/curses_terminal.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "kit/model/cp437.h"
#include "kit/system/fd_output.h"
#include "kit/terminal/signals.h"
#include "kit/terminal/terminal.h"

namespace kit::terminal {
namespace {

// The longest the exit screen waits for a terminal that takes nothing (one
// stopped with Ctrl+S, say, or a link that went dead): the program ends
// anyway, without the rest of the screen.
constexpr std::chrono::milliseconds kExitScreenStall{2000};

// In a single-byte locale (ISO 8859-1 or -15, say) a byte above 127 is the
// locale's character. Where the locale has none for it (the C locale), the
// bytes are taken as UTF-8, which terminals send today.
keys::HighBytes locale_high_bytes(bool utf8) {
  keys::HighBytes table = keys::no_high_bytes();
  if (utf8) return table;
  for (int b = 0x80; b <= 0xFF; ++b)
    if (const wint_t w = btowc(b); w != WEOF) table[b - 0x80] = static_cast<char32_t>(w);
  return table;
}

// Reads that fail one after the other: the terminal is gone.
constexpr int kHangupAfterFailures = 3;
// The least time between two frames during output (about 30 a second).
constexpr auto kFrameInterval = std::chrono::milliseconds(33);
// The longest a key waits in the terminal unseen while a run looks for one
// between its steps (Esc stopping a continuous run, say): a look costs a
// system call, and a step of a run a few microseconds.
constexpr auto kKeyLook = std::chrono::milliseconds(10);

}  // namespace

std::chrono::nanoseconds frame_clock() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

Terminal::Terminal(SCREEN* screen, BreakFlag& brk, Depth depth, bool utf8)
    : screen_(screen), brk_(brk), depth_(depth), utf8_(utf8), decoder_(locale_high_bytes(utf8)) {
  for (int b = 0; b < 256; ++b) {
    const char32_t g = glyph(static_cast<unsigned char>(b));
    wide_[b] = wcwidth(static_cast<wchar_t>(g)) == 1
                   ? static_cast<wchar_t>(g)
                   : static_cast<wchar_t>(plain_substitute(static_cast<unsigned char>(b)));
    narrow_[b] = static_cast<unsigned char>(plain_substitute(static_cast<unsigned char>(b)));
  }
  set_line_drawing();
  set_cursor(false);
}

std::string Terminal::poll() {
  if (idle_) {
    const auto now = frame_clock();
    if (now - last_look_ < kKeyLook) return {};
    last_look_ = now;
    if (now - full_look_ < kFrameInterval) {
      pollfd in{STDIN_FILENO, POLLIN, 0};
      if (::poll(&in, 1, 0) == 0) return {};
    }
  }
  full_look_ = last_look_ = frame_clock();
  return next(false);
}

void Terminal::present(const Screen& screen) {
  model_ = &screen;
  frame_raises_ = brk_.raises();
  last_frame_ = frame_clock();
  if (gone()) return;
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  if (rows < Screen::kRows || cols < Screen::kCols) {
    draw_notice(rows, cols);
    return;
  }
  if (notice_) {
    notice_ = false;
    mirrored_ = false;
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  draw(screen);
}

void Terminal::changed(const Screen& screen) {
  model_ = &screen;
  // Written over with the same (the continuous screen before each form):
  // no frame can show anything new, so the clock is not even asked.
  if (shows(screen) && brk_.raises() == frame_raises_ && !notice_) return;
  if (frame_clock() - last_frame_ >= kFrameInterval) present(screen);
}

void Terminal::beep(int count) {
  if (count > 0 && !gone()) ::beep();
}

void Terminal::close(const Screen& last, const termios& before) {
  const bool print = !gone();
  const bool wraps = COLS == Screen::kCols && tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  set_cursor(true);
  endwin();
  std::fflush(stdout);
  // No break stops it: it is written after the break that ended the program.
  if (print)
    write_all(STDOUT_FILENO, exit_screen(last, depth_, utf8_, wraps),
              {nullptr, kExitScreenStall});
  tcsetattr(STDIN_FILENO, TCSANOW, &before);
  tcflush(STDIN_FILENO, TCIFLUSH);
  delscreen(screen_);
}

std::string Terminal::next(bool block, std::optional<std::chrono::steady_clock::time_point> until) {
  idle_ = false;
  bool expect_input = false;
  for (;;) {
    if (gone()) return {};
    signals::Held held;
    if (block && (brk_.get() == BreakKind::kSignal || brk_.raises() != frame_raises_))
      return {};
    if (!pending_.empty() && notice_) {
      // The notice hides the dialogue: a key now would answer a question
      // nobody sees. It is dropped with a bell, one for the keys read
      // together; output already running goes on.
      pending_.clear();
      ::beep();
      continue;
    }
    if (!pending_.empty()) {
      std::string key = std::move(pending_.front());
      pending_.pop_front();
      return key;
    }
    const int c = wgetch(stdscr);
    if (c == KEY_RESIZE) {
      resized();
      continue;
    }
    if (c != ERR) {
      read_failures_ = 0;
      decode(c);
      continue;
    }
    // Nothing more is waiting: what the last bytes held back is decided.
    if (queue(decoder_.end_of_burst())) continue;
    if (expect_input && ++read_failures_ >= kHangupAfterFailures) {
      hang_up();
      return {};
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    // A wait with a deadline gives up at it, as a look finds nothing.
    timespec left{};
    if (block && until) {
      const auto ns = std::max<std::chrono::nanoseconds::rep>(
          0, std::chrono::duration_cast<std::chrono::nanoseconds>(*until - std::chrono::steady_clock::now()).count());
      left = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    }
    const int n = block ? ppoll(&in, 1, until ? &left : nullptr, held.before()) : ::poll(&in, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (in.revents & POLLNVAL)) {
      hang_up();
      return {};
    }
    if (n == 0) {
      idle_ = true;
      return {};
    }
    expect_input = true;  // readable, at end of file or in error: wgetch must tell
  }
}

void Terminal::decode(int c) {
  if (c >= KEY_MIN) {
    queue(decoder_.cut());
    if (std::string key = key_text_of_code(c); !key.empty()) pending_.push_back(key);
  } else if (c >= 0 && c <= 0xFF) {
    queue(decoder_.push(static_cast<unsigned char>(c)));
  }
}

bool Terminal::queue(const std::string& keys) {
  for (char key : keys) pending_.push_back(keys::ordinary(key));
  return !keys.empty();
}

void Terminal::resized() {
  mirrored_ = false;
  clearok(curscr, TRUE);
  if (model_) present(*model_);
}

bool Terminal::shows(const Screen& screen) const {
  return mirrored_ && &screen == drawn_ && screen.cell_changes() == drawn_changes_ &&
         screen.cursor_row() == shown_.cursor_row() &&
         screen.cursor_raw_column() == shown_.cursor_raw_column() &&
         screen.cursor_visible() == shown_.cursor_visible();
}

void Terminal::draw(const Screen& screen) {
  // The same screen again, unchanged since its last frame (a frame before
  // each form of a long run, say): nothing to compare, nothing to send.
  if (shows(screen)) return;
  for (int row = 1; row <= Screen::kRows; ++row)
    for (int col = 1; col <= Screen::kCols;) {
      if (mirrored_ && screen.at(row, col) == shown_.at(row, col)) {
        ++col;
        continue;
      }
      col = utf8_ ? put_run(screen, row, col) : (put(row - 1, col - 1, screen.at(row, col)), col + 1);
    }
  shown_ = screen;
  drawn_ = &screen;
  drawn_changes_ = screen.cell_changes();
  mirrored_ = true;
  set_cursor(screen.cursor_visible());
  const int col = screen.cursor_raw_column() > Screen::kCols ? Screen::kCols : screen.cursor_raw_column();
  wmove(stdscr, screen.cursor_row() - 1, col - 1);
  wrefresh(stdscr);
}

int Terminal::put_run(const Screen& screen, int row, int col) {
  const Cell& first = screen.at(row, col);
  const Look look = look_of(first.fg, first.bg, depth_);
  wchar_t text[Screen::kCols + 1];
  int n = 0, end = col;
  for (; end <= Screen::kCols; ++end) {
    const Cell& cell = screen.at(row, end);
    if (cell.fg != first.fg || cell.bg != first.bg || (mirrored_ && cell == shown_.at(row, end))) break;
    text[n++] = look.blank ? L' ' : wide_[cell.ch];
  }
  text[n] = L'\0';
  wattr_set(stdscr, attributes(look), static_cast<short>(pair_of(look, depth_)), nullptr);
  mvwaddnwstr(stdscr, row - 1, col - 1, text, n);
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  return end;
}

attr_t Terminal::attributes(const Look& look) {
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.dim) attrs |= A_DIM;
  if (look.blink) attrs |= A_BLINK;
  if (look.reverse) attrs |= A_REVERSE;
  return attrs;
}

void Terminal::put(int y, int x, const Cell& cell) {
  const Look look = look_of(cell.fg, cell.bg, depth_);
  const attr_t attrs = attributes(look);
  const short pair = static_cast<short>(pair_of(look, depth_));
  if (utf8_) {
    const wchar_t text[2] = {look.blank ? L' ' : wide_[cell.ch], L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, y, x, &cc);
  } else {
    const chtype ch = look.blank ? ' ' : narrow_[cell.ch];
    mvwaddch(stdscr, y, x, ch | attrs | COLOR_PAIR(pair));
  }
}

void Terminal::set_cursor(bool visible) {
  if (cursor_ == static_cast<int>(visible)) return;
  putp(cursor_shown_[visible].c_str());
  cursor_ = visible;
}

void Terminal::draw_notice(int rows, int cols) {
  notice_ = true;
  mirrored_ = false;
  werase(stdscr);
  const std::vector<std::string> lines = small_window_notice(rows, cols);
  for (std::size_t y = 0; y < lines.size(); ++y)
    for (std::size_t x = 0; x < lines[y].size(); ++x) {
      Cell cell;
      cell.ch = static_cast<std::uint8_t>(lines[y][x]);
      put(static_cast<int>(y), static_cast<int>(x), cell);
    }
  set_cursor(false);
  wrefresh(stdscr);
}

void Terminal::set_line_drawing() {
  if (utf8_) return;
  struct { const char* bytes; chtype acs; } const table[] = {
      {"\xB3\xBA", ACS_VLINE},
      {"\xC4\xCD", ACS_HLINE},
      {"\xDA\xC9\xD5\xD6", ACS_ULCORNER},
      {"\xBF\xBB\xB8\xB7", ACS_URCORNER},
      {"\xC0\xC8\xD4\xD3", ACS_LLCORNER},
      {"\xD9\xBC\xBE\xBD", ACS_LRCORNER},
      {"\xC3\xCC\xC6\xC7", ACS_LTEE},
      {"\xB4\xB9\xB5\xB6", ACS_RTEE},
      {"\xC2\xCB\xD1\xD2", ACS_TTEE},
      {"\xC1\xCA\xCF\xD0", ACS_BTEE},
      {"\xC5\xCE\xD8\xD7", ACS_PLUS},
      {"\xB1\xB2", ACS_CKBOARD},
      {"\xB0", ACS_BOARD},
      {"\xDB", ACS_BLOCK},
      {"\xF8", ACS_DEGREE},
      {"\xF1", ACS_PLMINUS},
      {"\xF9\xFA\x07", ACS_BULLET},
      {"\x04", ACS_DIAMOND},
      {"\x18", ACS_UARROW},
      {"\x19", ACS_DARROW},
      {"\x1A", ACS_RARROW},
      {"\x1B", ACS_LARROW},
  };
  for (const auto& entry : table)
    for (const char* p = entry.bytes; *p; ++p) narrow_[static_cast<unsigned char>(*p)] = entry.acs;
}

}  // namespace kit::terminal
