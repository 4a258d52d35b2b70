// Texts of the bank's files made fit to show, one code point at a time;
// dates checked against the calendar.
#include "laskuri/bank_text.h"

namespace laskuri {
namespace {

// Control characters (C0, DEL, C1) and the bidirectional embeddings, overrides and isolates, which
// would act on the display or reorder the text around them; none reaches the output of either
// shown function.
bool hidden(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

void put_utf8(char32_t c, std::string& out) {
  if (hidden(c)) {
    out += ' ';
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // The shift binds tighter than the |, so U+00E4 gives 0xc0 | 3 = 0xc3, then 0xa4.
    out += static_cast<char>(0xc0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// The code point at `at` and its length; 0 for a byte that begins no
// well-formed sequence (overlong, a surrogate, beyond U+10FFFF, cut short).
std::size_t decode(std::string_view s, std::size_t at, char32_t& c) {
  const auto b = static_cast<unsigned char>(s[at]);
  // 0xc0 and 0xc1 could only begin overlong forms, 0xf5 and up lie beyond U+10FFFF, and 0x80-0xbf
  // only continue a sequence: all get 0.
  const std::size_t n = b < 0x80 ? 1 : b >= 0xc2 && b < 0xe0 ? 2 : b >= 0xe0 && b < 0xf0 ? 3 : b >= 0xf0 && b < 0xf5 ? 4 : 0;
  if (n == 0 || at + n > s.size()) return 0;
  // The mask keeps the lead byte's payload: for 0xe2 0x82 0xac, c goes 0x2, 0x82, 0x20ac.
  c = n == 1 ? b : b & (0x7f >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(s[at + k]);
    if ((d & 0xc0) != 0x80) return 0;
    c = c << 6 | (d & 0x3f);
  }
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10ffff)) || (c >= 0xd800 && c <= 0xdfff)) return 0;
  return n;
}

void drop_end_blanks(std::string& out) {
  std::size_t end = out.size();
  while (end > 0 && out[end - 1] == ' ') --end;
  out.resize(end);
}

}  // namespace

// `utf8` must not view `out`, which is emptied before the reading starts.
void shown_text(std::string_view utf8, std::string& out) {
  out.clear();
  out.reserve(utf8.size());
  const auto plain = [](char c) { return c >= 0x20 && c < 0x7f; };
  for (std::size_t at = 0; at < utf8.size();) {
    if (plain(utf8[at])) {  // the common characters, as they are, a run at a time
      std::size_t end = at;
      while (end < utf8.size() && plain(utf8[end])) ++end;
      // A run of nothing but spaces leaves `out` empty, so the next run is trimmed at its start
      // too.
      if (out.empty())
        while (at < end && utf8[at] == ' ') ++at;
      out.append(utf8.data() + at, end - at);
      at = end;
      continue;
    }
    char32_t c = 0;
    const std::size_t n = decode(utf8, at, c);
    if (n == 0 || hidden(c)) {
      if (!out.empty()) out += ' ';
      // A malformed byte is passed over alone, so what follows is still read: 0xc3 then "A" adds a
      // blank and "A".
      at += n == 0 ? 1 : n;
      continue;
    }
    put_utf8(c, out);
    at += n;
  }
  drop_end_blanks(out);
}

std::string shown_text(std::string_view utf8) {
  std::string out;
  shown_text(utf8, out);
  return out;
}

void shown_latin1(std::string_view latin1, std::string& out) {
  out.clear();
  out.reserve(latin1.size());
  for (const char byte : latin1) {
    const auto c = static_cast<unsigned char>(byte);
    // Each Latin-1 byte is its own code point; past the start, put_utf8 turns a hidden one into a
    // blank.
    if (out.empty() && (c == ' ' || hidden(c))) continue;
    put_utf8(c, out);
  }
  drop_end_blanks(out);
}

std::string shown_latin1(std::string_view latin1) {
  std::string out;
  shown_latin1(latin1, out);
  return out;
}

bool calendar_date(std::string_view d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  unsigned n[3] = {0, 0, 0};
  for (std::size_t i = 0, field = 0; i < d.size(); ++i) {
    if (i == 4 || i == 7) {
      ++field;
      continue;
    }
    if (d[i] < '0' || d[i] > '9') return false;
    n[field] = n[field] * 10 + static_cast<unsigned>(d[i] - '0');
  }
  const unsigned year = n[0], month = n[1], day = n[2];
  // The month is checked before it indexes kDays.
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // 2000-02-29 passes (divisible by 400), 1900-02-29 does not.
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace laskuri
