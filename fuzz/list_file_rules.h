// The rules of a reference list file computed here the long way, as the
// fuzz targets' independent oracles: the 7-3-1 check digit of a base, and
// the line rule by which a list file is read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The check digit of a base: the rightmost n characters of "137" repeated to
// 33 (the whole 33 for a longer base) weigh the base's characters from the
// left, characters beyond the weights weigh 0, only decimal digits count.
inline char expected_check_digit(std::string_view base) {
  const std::string weights = "137137137137137137137137137137137";
  const std::size_t n = base.size();
  const std::string aligned = n > weights.size() ? weights : weights.substr(weights.size() - n);
  int sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = base[i];
    const int d = c >= '0' && c <= '9' ? c - '0' : 0;
    const int w = i < aligned.size() ? aligned[i] - '0' : 0;
    sum += d * w;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The line rule walks the bytes with find (memchr), not byte by byte: the
// harnesses are instrumented too, and a comparison traced per byte of a
// 64 KiB line would make every run slow.

inline constexpr char kEndOfData = 26;

// Where the data ends: at the first character 26, or the end.
inline std::size_t data_end(const std::string& content) {
  return std::min(content.find(kEndOfData), content.size());
}

// The positions of c in [from, end).
inline std::vector<std::size_t> positions(const std::string& content, char c, std::size_t from,
                                          std::size_t end) {
  std::vector<std::size_t> found;
  for (std::size_t p = content.find(c, from); p < end; p = content.find(c, p + 1))
    found.push_back(p);
  return found;
}

// The line rule over bytes in memory: a line is the characters up to a CR,
// NULs dropped; the CR and one LF right after it are consumed; character 26
// or the end ends the data, and an unterminated last line counts too.
inline std::vector<std::string> lines_of(const std::string& content) {
  std::vector<std::string> lines;
  const std::size_t end = data_end(content);
  std::size_t i = 0;
  while (i < end) {
    const std::size_t cr = std::min(content.find('\r', i), end);
    std::string line;
    std::size_t from = i;
    for (std::size_t nul : positions(content, '\0', i, cr)) {
      line.append(content, from, nul - from);
      from = nul + 1;
    }
    line.append(content, from, cr - from);
    lines.push_back(line);
    i = cr;
    if (i < end) {
      ++i;
      if (i < end && content[i] == '\n') ++i;
    }
  }
  return lines;
}

}  // namespace fuzz
