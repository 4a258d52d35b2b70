// How the terminal shows the model, without a terminal:
//
//   colours      PC colours -> the terminal's looks and colour pairs, SGR
//   glyphs       plain stand-ins for a terminal outside UTF-8
//   exit screen  the last screen as text for the normal screen
//   notice       the small-window notice, broken between words
#include "kit/model/look.h"

#include "kit/model/cp437.h"

namespace kit::terminal {

Depth depth_of(bool has_colours, int colours, int pairs, bool no_colour) {
  if (!has_colours || no_colour) return Depth::kMonochrome;
  if (colours >= 16 && pairs >= 1 + 16 * 8) return Depth::kSixteen;
  if (colours >= 8 && pairs >= 64) return Depth::kEight;
  return Depth::kMonochrome;
}

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// the terminal's (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

Look look_of(int fg, int bg, Depth depth) {
  Look look;
  look.blink = fg >= 16;
  const int f = fg & 15;  // 16-31 are 0-15 blinking
  const int b = bg & 7;   // 8-15 look like 0-7
  switch (depth) {
    case Depth::kMonochrome:
      if ((bg == 7 || bg == 15) && (f == 0 || f == 8))
        look.reverse = true;
      else
        look.bold = f >= 8;
      break;
    case Depth::kSixteen:
      look.fg = kAnsiOf[f & 7] + (f >= 8 ? 8 : 0);
      look.bg = kAnsiOf[b];
      break;
    case Depth::kEight:
      if ((f & 7) == 0 && b == 0) {
        // Black on black has no pair of its own among the 63: draw it with
        // grey on black, as a blank or, for dark grey, dimmed.
        look.fg = 7;
        look.bg = 0;
        look.blank = f == 0;
        look.dim = f == 8;
      } else {
        look.fg = kAnsiOf[f & 7];
        look.bg = kAnsiOf[b];
        look.bold = f >= 8;
      }
      break;
  }
  return look;
}

int pair_of(const Look& look, Depth depth) {
  switch (depth) {
    case Depth::kMonochrome: return 0;
    case Depth::kSixteen: return 1 + look.fg * 8 + look.bg;
    case Depth::kEight: return look.fg * 8 + look.bg;  // never 0: see look_of
  }
  return 0;
}

std::string sgr_of(const Look& look) {
  std::string s = "\x1b[0";
  if (look.bold) s += ";1";
  if (look.dim) s += ";2";
  if (look.blink) s += ";5";
  if (look.reverse) s += ";7";
  if (look.fg >= 0) s += (look.fg < 8 ? ";3" : ";9") + std::to_string(look.fg & 7);
  if (look.bg >= 0) s += ";4" + std::to_string(look.bg);
  return s + "m";
}

namespace {

// Stand-ins for 0x00-0x1F and 0x7F-0xFF; 0x20-0x7E are themselves.
constexpr char kPlainLow[] = " oo*****#o#????*><|!PS_|^v><L-^v";
constexpr char kPlainHigh[] =
    "^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--24!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
static_assert(sizeof kPlainLow == 33 && sizeof kPlainHigh == 130);

bool is_blank_glyph(unsigned char ch) { return ch == 0 || ch == ' ' || ch == 0xFF; }

// A cell that shows nothing but the terminal's black.
bool is_background(const Cell& cell, Depth depth) {
  const Look look = look_of(cell.fg, cell.bg, depth);
  return (is_blank_glyph(cell.ch) || look.blank) && !look.reverse && look.bg <= 0;
}

}  // namespace

char plain_substitute(unsigned char byte) {
  if (byte < 0x20) return kPlainLow[byte];
  if (byte < 0x7F) return static_cast<char>(byte);
  return kPlainHigh[byte - 0x7F];
}

std::string exit_screen(const Screen& screen, Depth depth, bool utf8, bool full_row_wraps) {
  auto row_length = [&](int row) {
    int n = Screen::kCols;
    while (n > 0 && is_background(screen.at(row, n), depth)) --n;
    return n;
  };
  int rows = Screen::kRows;
  while (rows > 0 && row_length(rows) == 0) --rows;

  std::string out;
  for (int row = 1; row <= rows; ++row) {
    const int n = row_length(row);
    bool first = true;
    Look current;
    for (int col = 1; col <= n; ++col) {
      const Cell& cell = screen.at(row, col);
      const Look look = look_of(cell.fg, cell.bg, depth);
      if (first || !(look == current)) out += sgr_of(look);
      first = false;
      current = look;
      if (look.blank)
        out += ' ';
      else if (utf8)
        out += utf8_of(glyph(cell.ch));
      else
        out += plain_substitute(cell.ch);
    }
    out += "\x1b[0m";
    if (n < Screen::kCols || !full_row_wraps) out += "\r\n";
  }
  return out;
}
std::vector<std::string> small_window_notice(int rows, int cols) {
  // The sizes are words of their own, so that "80 x 25" is not broken.
  const std::vector<std::string> words = {
      "Ikkuna", "on", "liian", "pieni:", "tarvitaan", "80 x 25", cp437("merkkiä,"), "nyt",
      std::to_string(cols) + " x " + std::to_string(rows) + "."};
  std::vector<std::string> lines;
  if (rows <= 0 || cols <= 0) return lines;
  const auto width = static_cast<std::size_t>(cols);
  std::string line;
  for (std::string word : words) {
    if (!line.empty() && line.size() + 1 + word.size() <= width) {
      line += ' ' + word;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    while (word.size() > width) {  // longer than a line: cut
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    line = word;
  }
  lines.push_back(line);
  if (lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));
  return lines;
}

}  // namespace kit::terminal
