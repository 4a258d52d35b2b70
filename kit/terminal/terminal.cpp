// The Linux terminal over ncursesw: drawing and keys while the program runs.
// The curses and terminfo calls of the opening are in
// kit/terminal/terminal_setup.cpp; the two are the only files that know curses.
//
//   key codes        curses key codes -> key texts
//   Terminal         the presenter (the model mirrored into curses) and the
//                    key source (wgetch, bytes through the key decoder)
//   run_on_terminal  opens, runs the body, and restores at every ending
//
// How a cell looks is kit/model/look.*, the signal handlers are
// kit/terminal/signals.*, the locale, modes and colours set up at the opening
// kit/terminal/terminal_setup.*.
// Coordinates: the model's rows 1-25 and columns 1-80 are curses' 0-24 and
// 0-79 of stdscr.
#define NCURSES_NOMACROS 1
#include "kit/terminal/terminal.h"

#include <curses.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <exception>
#include <vector>

#include "kit/model/cp437.h"
#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"
#include "kit/model/keys.h"
#include "kit/model/look.h"
#include "kit/model/program_end.h"
#include "kit/terminal/signals.h"
#include "kit/terminal/terminal_setup.h"
#include "kit/system/fd_output.h"

namespace kit {
namespace terminal {

std::string key_text_of_code(int code) {
  using namespace keys;
  if (code > KEY_F0 && code <= KEY_F0 + 60) {
    // curses numbers F13-F24 Shift+Fn, F25-F36 Ctrl+Fn, F37-F48 Ctrl+Shift+Fn
    // (no PC code) and F49-F60 Alt+Fn.
    const int n = code - KEY_F0 - 1;
    const int group = n / 12, key = n % 12;  // key 0-11 is F1-F12
    static constexpr int kFirstOfTen[] = {kF1, 84, 94, 0, 104};
    static constexpr int kFirstOfTwo[] = {kF11, 135, 137, 0, 139};
    const int first = key < 10 ? kFirstOfTen[group] : kFirstOfTwo[group];
    const int scan = first ? first + (key < 10 ? key : key - 10) : 0;
    return scan ? extended(static_cast<unsigned char>(scan)) : std::string();
  }
  switch (code) {
    case KEY_UP: return extended(kUp);
    case KEY_DOWN: return extended(kDown);
    case KEY_LEFT: return extended(kLeft);
    case KEY_RIGHT: return extended(kRight);
    case KEY_HOME:
    case KEY_A1:    // keypad upper left
    case KEY_FIND:  // the Home place on a VT220 editing keypad
      return extended(kHome);
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT:
      return extended(kEnd);
    case KEY_PPAGE:
    case KEY_A3:
      return extended(kPageUp);
    case KEY_NPAGE:
    case KEY_C3:
      return extended(kPageDown);
    case KEY_IC: return extended(kInsert);
    case KEY_DC: return extended(kDelete);
    case KEY_BTAB: return extended(kShiftTab);
    case KEY_ENTER: return ordinary(kEnter);
    case KEY_BACKSPACE: return ordinary(kBackspace);
    default: return {};
  }
}

}  // namespace terminal

namespace {

using terminal::Depth;
using terminal::Look;

// The longest the exit screen waits for a terminal that takes nothing (one
// stopped with Ctrl+S, say, or a link that went dead): the program ends
// anyway, without the rest of the screen.
constexpr std::chrono::milliseconds kExitScreenStall{2000};

// ---- the terminal ------------------------------------------------------------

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

// The time for the frame rate, from the coarse clock: changed() looks at it
// on every write of a run (two a line), and the coarse clock costs a quarter
// of the precise one; its few milliseconds of resolution do not matter
// against a frame's 33.
std::chrono::nanoseconds frame_clock() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

class Terminal final : public KeySource, public Presenter {
 public:
  Terminal(SCREEN* screen, BreakFlag& brk, Depth depth, bool utf8)
      : screen_(screen), brk_(brk), depth_(depth), utf8_(utf8), decoder_(locale_high_bytes(utf8)) {
    for (int b = 0; b < 256; ++b) {
      const char32_t g = glyph(static_cast<unsigned char>(b));
      wide_[b] = wcwidth(static_cast<wchar_t>(g)) == 1
                     ? static_cast<wchar_t>(g)
                     : static_cast<wchar_t>(terminal::plain_substitute(static_cast<unsigned char>(b)));
      narrow_[b] = static_cast<unsigned char>(terminal::plain_substitute(static_cast<unsigned char>(b)));
    }
    set_line_drawing();
    set_cursor(false);
  }

  // Read a key without waiting. While keys are not being typed (a long
  // run that looks for Esc before each form) the round through curses costs
  // five system calls; when the last look found nothing anywhere (curses,
  // the decoder and the keys waiting were empty), the terminal is not
  // looked at again within kKeyLook (a form of a continuous run takes a few
  // microseconds: a look at every one would cost more than its write), and
  // up to a frame after the full look one poll() of the terminal tells. The
  // full round runs at least once a frame, so a change of size during
  // output is seen within one.
  std::string poll() override {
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
  std::string wait() override { return next(true); }
  std::string wait_for(std::chrono::milliseconds most) override {
    return next(true, std::chrono::steady_clock::now() + most);
  }

  void present(const Screen& screen) override {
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

  void changed(const Screen& screen) override {
    model_ = &screen;
    // Written over with the same (the continuous screen before each form):
    // no frame can show anything new, so the clock is not even asked.
    if (shows(screen) && brk_.raises() == frame_raises_ && !notice_) return;
    if (frame_clock() - last_frame_ >= kFrameInterval) present(screen);
  }

  // One bell for the beeps of one write: a terminal merges bells in a row.
  void beep(int count) override {
    if (count > 0 && !gone()) ::beep();
  }

  // Ends curses and leaves the last screen on the normal screen, unless the
  // terminal is gone.
  void close(const Screen& last, const termios& before) {
    const bool print = !gone();
    const bool wraps = COLS == Screen::kCols && tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    set_cursor(true);
    endwin();
    std::fflush(stdout);
    // No break stops it: it is written after the break that ended the program.
    if (print)
      write_all(STDOUT_FILENO, terminal::exit_screen(last, depth_, utf8_, wraps),
                {nullptr, kExitScreenStall});
    tcsetattr(STDIN_FILENO, TCSANOW, &before);
    tcflush(STDIN_FILENO, TCIFLUSH);
    delscreen(screen_);
  }

 private:
  bool gone() const { return brk_.get() == BreakKind::kHangup; }

  void hang_up() { brk_.raise(BreakKind::kHangup); }

  // The next key text. Blocking, it waits in the kernel until a key comes,
  // and gives up (empty) when a break came since the last frame or a break
  // that never waits is up; the closing steps of a keyboard break still get
  // their key.
  std::string next(bool block, std::optional<std::chrono::steady_clock::time_point> until = std::nullopt) {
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

  // A byte goes through the decoder; a key code that curses decoded cuts
  // whatever the decoder holds.
  void decode(int c) {
    if (c >= KEY_MIN) {
      queue(decoder_.cut());
      if (std::string key = terminal::key_text_of_code(c); !key.empty()) pending_.push_back(key);
    } else if (c >= 0 && c <= 0xFF) {
      queue(decoder_.push(static_cast<unsigned char>(c)));
    }
  }

  // The decoder's keys, one character each, to the keys waiting.
  bool queue(const std::string& keys) {
    for (char key : keys) pending_.push_back(keys::ordinary(key));
    return !keys.empty();
  }

  // After a change of size the terminal may have cut, reflowed or scrolled
  // what it showed, and curses' picture of it no longer holds: the whole
  // screen is drawn afresh.
  void resized() {
    mirrored_ = false;
    clearok(curscr, TRUE);
    if (model_) present(*model_);
  }

  // Whether the terminal shows `screen` as it is: its last frame drew this
  // screen at its present count of changes, with the cursor where it is.
  bool shows(const Screen& screen) const {
    return mirrored_ && &screen == drawn_ && screen.cell_changes() == drawn_changes_ &&
           screen.cursor_row() == shown_.cursor_row() &&
           screen.cursor_raw_column() == shown_.cursor_raw_column() &&
           screen.cursor_visible() == shown_.cursor_visible();
  }

  void draw(const Screen& screen) {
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

  // The changed cells from (row, col) on that share its colours, in one
  // call with the window's attributes set to theirs (a call a cell costs
  // curses' checks of each character again); the column after them.
  int put_run(const Screen& screen, int row, int col) {
    const Cell& first = screen.at(row, col);
    const Look look = terminal::look_of(first.fg, first.bg, depth_);
    wchar_t text[Screen::kCols + 1];
    int n = 0, end = col;
    for (; end <= Screen::kCols; ++end) {
      const Cell& cell = screen.at(row, end);
      if (cell.fg != first.fg || cell.bg != first.bg || (mirrored_ && cell == shown_.at(row, end))) break;
      text[n++] = look.blank ? L' ' : wide_[cell.ch];
    }
    text[n] = L'\0';
    wattr_set(stdscr, attributes(look), static_cast<short>(terminal::pair_of(look, depth_)), nullptr);
    mvwaddnwstr(stdscr, row - 1, col - 1, text, n);
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
    return end;
  }

  static attr_t attributes(const Look& look) {
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.dim) attrs |= A_DIM;
    if (look.blink) attrs |= A_BLINK;
    if (look.reverse) attrs |= A_REVERSE;
    return attrs;
  }

  void put(int y, int x, const Cell& cell) {
    const Look look = terminal::look_of(cell.fg, cell.bg, depth_);
    const attr_t attrs = attributes(look);
    const short pair = static_cast<short>(terminal::pair_of(look, depth_));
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

  // Into curses' output, so it leaves with the frame that follows.
  void set_cursor(bool visible) {
    if (cursor_ == static_cast<int>(visible)) return;
    putp(cursor_shown_[visible].c_str());
    cursor_ = visible;
  }

  // A window smaller than the screen: a notice in place of a garbled screen,
  // until it is large enough again.
  void draw_notice(int rows, int cols) {
    notice_ = true;
    mirrored_ = false;
    werase(stdscr);
    const std::vector<std::string> lines = terminal::small_window_notice(rows, cols);
    for (std::size_t y = 0; y < lines.size(); ++y)
      for (std::size_t x = 0; x < lines[y].size(); ++x) {
        Cell cell;
        cell.ch = static_cast<std::uint8_t>(lines[y][x]);
        put(static_cast<int>(y), static_cast<int>(x), cell);
      }
    set_cursor(false);
    wrefresh(stdscr);
  }

  // Outside UTF-8, curses' line drawing for the box characters.
  void set_line_drawing() {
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

  SCREEN* screen_;
  BreakFlag& brk_;
  const Depth depth_;
  const bool utf8_;
  wchar_t wide_[256];
  chtype narrow_[256];

  const Screen* model_ = nullptr;  // the console's screen, for redraws
  Screen shown_;                   // what stdscr holds when mirrored_
  const Screen* drawn_ = nullptr;  // the screen of the last frame, and its cells' change count then
  std::uint64_t drawn_changes_ = 0;
  bool mirrored_ = false;
  bool notice_ = false;
  int cursor_ = -1;
  const std::string cursor_shown_[2] = {terminal::cursor_visibility(false),
                                        terminal::cursor_visibility(true)};
  // From the opening, so the steps that build the first screen (clearing,
  // then the title) go out as one frame when it waits for a key.
  std::chrono::nanoseconds last_frame_ = frame_clock();
  // The last full look for a key found nothing waiting anywhere, and when
  // it was: poll()'s short way.
  bool idle_ = false;
  std::chrono::nanoseconds full_look_{};
  std::chrono::nanoseconds last_look_{};  // the last look at the terminal
  int frame_raises_ = 0;  // the break flag's raises at the last frame

  keys::KeyDecoder decoder_;
  std::deque<std::string> pending_;  // keys decoded and not yet taken
  int read_failures_ = 0;
};

// How the body ended: the exit status, and for an uncaught exception what
// to say about it.
struct Ending {
  int status = 0;
  std::string error;
};

Ending run_body(Console& console, const std::function<void(Console&)>& body) {
  try {
    body(console);
  } catch (const ProgramEnd&) {
  } catch (const BreakOutcome&) {
    // A break outside the dialogue loop (before it runs, say): the same
    // ending as the loop's.
    console.break_ending();
  } catch (const Failure& f) {
    return {70, "failure " + std::to_string(f.number) + " with no handler"};
  } catch (const std::exception& e) {
    return {70, e.what()};
  } catch (...) {
    return {70, "unknown exception"};
  }
  return {};
}

}  // namespace

int run_on_terminal(const char* program, const FailureCauses& causes,
                    const std::function<void(Console&)>& body) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: needs a terminal\n", program);
    return 1;
  }
  const bool utf8 = terminal::set_up_locale();
  if (const std::string why = terminal::wrong_terminal_size(); !why.empty()) {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    return 1;
  }
  termios before;
  const bool have_modes = tcgetattr(STDIN_FILENO, &before) == 0;

  BreakFlag brk;
  Ending ending;
  {
    signals::Handlers handlers;  // from before curses until after it
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (!screen) {
      const char* term = std::getenv("TERM");
      std::fprintf(stderr, "%s: cannot use the terminal type \"%s\"\n", program, term ? term : "");
      return 1;
    }
    if (const std::string why = terminal::unusable_terminal_type(); !why.empty()) {
      // Nothing drawn yet: the modes newterm set are put back, nothing written.
      delscreen(screen);
      if (have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &before);
      std::fprintf(stderr, "%s: %s\n", program, why.c_str());
      return 1;
    }
    terminal::write_frames_whole();
    if (!std::getenv("ESCDELAY")) set_escdelay(50);
    terminal::set_key_modes();
    const Depth depth = terminal::set_up_colours();

    handlers.install(brk, have_modes ? &before : nullptr, terminal::crash_reset());
    Terminal term(screen, brk, depth, utf8);
    Console console(term, term, brk);
    ending = run_body(console, body);
    term.close(console.screen(), before);
  }
  if (!ending.error.empty()) std::fprintf(stderr, "%s: %s\n", program, ending.error.c_str());
  // A signal from outside: the terminal is restored and the dispositions
  // from before are back, so the program now ends as that signal.
  if (brk.get() >= BreakKind::kSignal && brk.signal() != 0) signals::die_of(brk.signal());
  if (brk.get() != BreakKind::kHangup) {
    // Broken between words at the terminal's width, which the terminal
    // would break anywhere; whole when stderr is no terminal (a log).
    winsize size{};
    const std::size_t width =
        isatty(STDERR_FILENO) && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    const std::string lead = std::string(program) + ": ";
    for (const std::string& line : causes.lines())
      for (const std::string& row : wrapped(lead, line, width)) std::fprintf(stderr, "%s\n", row.c_str());
  }
  return ending.status;
}

}  // namespace kit

