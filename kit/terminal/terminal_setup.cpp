// Opening the terminal:
//
//   locale         characters from the user's locale, numbers in the C form
//   terminal size  refused when COLUMNS or LINES is beyond what curses draws
//   terminal type  refused when it cannot place the cursor
//   whole frames   one write() a frame
//   cursor         its visibility within the frame
//   key modes      the termios and curses settings for keys as keys
//   colours        the depth and the colour pairs
//   crash reset    the bytes a crash handler writes
#define NCURSES_NOMACROS 1
#include "kit/terminal/terminal_setup.h"

#include <curses.h>
// term.h defines every capability's name as a macro (cursor_visible,
// columns, bell, ...): it stays out of the files that draw.
#include <term.h>

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace kit::terminal {

// The user's locale for characters (the number texts and conversions are
// locale-free, so a Finnish decimal comma cannot reach them). A UTF-8 locale
// that is named but not installed still gets UTF-8.
bool set_up_locale() {
  if (!std::setlocale(LC_ALL, "")) {
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* v = std::getenv(var);
      if (v && *v) {
        name = v;
        break;
      }
    }
    if (name && (strcasestr(name, "utf-8") || strcasestr(name, "utf8")))
      std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// curses takes the size from COLUMNS and LINES before the terminal's own
// (a whole number, C notation: 0x... and 0... too), and cannot open a
// screen beyond its coordinates, a short's.
std::string wrong_terminal_size() {
  constexpr long kLargest = 32767;
  for (const char* name : {"COLUMNS", "LINES"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(value, &end, 0);
    // What curses passes over (not a number, negative, beyond an int) is
    // no size it would use either.
    if (*end != '\0' || n < 0 || errno == ERANGE || n > INT_MAX) continue;
    if (n > kLargest)
      return "the terminal size is wrong: " + std::string(name) + "=" + value + " (at most 32767)";
  }
  return {};
}

// Asked of the description newterm read, before curses has drawn anything: a
// type that cannot place the cursor (TERM=dumb would draw the whole screen on
// one line). A type curses does not know fails newterm itself.
std::string unusable_terminal_type() {
  const char* cup = tigetstr("cup");
  if (cup != nullptr && cup != reinterpret_cast<char*>(-1)) return {};
  const char* term = std::getenv("TERM");
  return "the terminal type \"" + std::string(term ? term : "") + "\" cannot place the cursor";
}

void write_frames_whole() {
  endwin();
  typeahead(-1);
  untouchwin(stdscr);
}

std::string cursor_visibility(bool visible) {
  const char* s = tigetstr(visible ? "cnorm" : "civis");
  return s != nullptr && s != reinterpret_cast<char*>(-1) ? s : "";
}

namespace {

// The numeric keypad in application mode, where the terminal description
// does not know its keys (tmux and screen lack keypad Enter, which would
// otherwise arrive as Esc, "O", "M"): each as the character on its key.
void define_keypad_keys() {
  static const struct {
    const char* sequence;
    int key;
  } keypad_keys[] = {
      {"\033OM", '\r'}, {"\033Oj", '*'}, {"\033Ok", '+'}, {"\033Ol", ','}, {"\033Om", '-'},
      {"\033On", '.'},  {"\033Oo", '/'}, {"\033OX", '='}, {"\033Op", '0'}, {"\033Oq", '1'},
      {"\033Or", '2'},  {"\033Os", '3'}, {"\033Ot", '4'}, {"\033Ou", '5'}, {"\033Ov", '6'},
      {"\033Ow", '7'},  {"\033Ox", '8'}, {"\033Oy", '9'},
  };
  for (const auto& k : keypad_keys)
    if (key_defined(k.sequence) == 0) define_key(k.sequence, k.key);
}

}  // namespace

// Keys as keys: Ctrl+C, Ctrl+Z, Ctrl+S, Ctrl+Q, Ctrl+V and Ctrl+O reach the
// program, Enter arrives as CR (13) and Ctrl+J as LF (10); only Ctrl+\ still
// signals (the keyboard break).
void set_key_modes() {
  cbreak();   // each key as it is typed, without the line discipline's editing
  noecho();   // the console echoes what it takes, where it belongs
  nonl();     // curses leaves CR as CR: Enter is 13, Ctrl+J stays 10
  keypad(stdscr, TRUE);  // curses decodes the key sequences it knows
  define_keypad_keys();
  nodelay(stdscr, TRUE);  // wgetch never waits: waiting is ppoll's, which sees signals
  termios t;
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_iflag &= ~(IXON | IXOFF);  // Ctrl+S and Ctrl+Q are keys, not flow control
    t.c_iflag &= ~(ICRNL | INLCR | IGNCR);  // CR and LF arrive as typed, neither lost nor swapped
    t.c_iflag &= ~ISTRIP;  // the eighth bit stays: UTF-8 and the locale's letters
    t.c_lflag &= ~IEXTEN;  // also takes Ctrl+V (VLNEXT) and Ctrl+O (VDISCARD)
    t.c_lflag |= ISIG;     // for the keyboard break below, and no other key
    t.c_cc[VINTR] = _POSIX_VDISABLE;  // Ctrl+C is a key (the plain line reading's break)
    t.c_cc[VSUSP] = _POSIX_VDISABLE;  // Ctrl+Z is a key: a stopped program would hold the screen
    t.c_cc[VQUIT] = 0x1C;  // Ctrl+\ (Ctrl+4 on a Finnish keyboard): SIGQUIT, the keyboard break
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
  }
  def_prog_mode();
}

Depth set_up_colours() {
  const char* no_colour = std::getenv("NO_COLOR");
  const Depth depth =
      depth_of(has_colors(), tigetnum("colors"), tigetnum("pairs"), no_colour && *no_colour);
  if (depth == Depth::kMonochrome) return depth;
  start_color();
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 8; ++bg) {
      const Look look = look_of(fg, bg, depth);
      const int pair = pair_of(look, depth);
      if (pair > 0) init_pair(static_cast<short>(pair), static_cast<short>(look.fg), static_cast<short>(look.bg));
    }
  return depth;
}

// The reset sequences a crash writes, taken from terminfo now.
std::string crash_reset() {
  std::string reset;
  for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    const char* s = tigetstr(cap);
    if (s != nullptr && s != reinterpret_cast<char*>(-1)) reset += s;
  }
  return reset + "\r\n";
}

}  // namespace kit::terminal
