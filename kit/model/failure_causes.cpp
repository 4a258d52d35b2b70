// The causes of a session's failures.
#include "kit/model/failure_causes.h"

#include <algorithm>

namespace kit {

void FailureCauses::add(int number, std::string_view subject, std::string_view words) {
  // Cleaning comes before the comparison, so texts that differ only in which control character
  // they hold count as one.
  FailureCause cause{number, printable(subject), printable(words)};
  const std::string line = cause.line();
  // The line leaves out the number, so a repeat under another number is dropped too.
  if (std::any_of(causes_.begin(), causes_.end(), [&](const FailureCause& c) { return c.line() == line; }))
    return;
  causes_.push_back(std::move(cause));
}

std::vector<std::string> FailureCauses::lines() const {
  std::vector<std::string> lines;
  for (const FailureCause& c : causes_) lines.push_back(c.line());
  return lines;
}

namespace {

// Characters in UTF-8 text: the bytes that do not continue one.
std::size_t columns(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The bytes of the first `n` characters of `text`.
std::size_t bytes_of(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == n) break;
  return i;
}

}  // namespace

std::vector<std::string> wrapped(std::string_view lead, std::string_view line, std::size_t width) {
  const std::size_t indent = columns(lead);
  if (width == 0 || indent + columns(line) <= width) return {std::string(lead) + std::string(line)};
  // A lead that leaves no room for words: no indent.
  const std::string margin = indent * 2 <= width ? std::string(indent, ' ') : std::string();
  std::vector<std::string> rows;
  std::string row(lead);
  std::size_t used = indent;
  bool bare = true;  // no word on `row` yet
  const auto next_row = [&] {
    rows.push_back(row);
    row = margin;
    used = margin.size();
    bare = true;
  };
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    std::string_view word = line.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    std::size_t length = columns(word);
    if (!bare && used + 1 + length <= width) {
      row += ' ';
      row += word;
      used += 1 + length;
      continue;
    }
    if (!bare) next_row();
    // A word longer than a row: as much of it as each row takes.
    while (used + length > width) {
      if (used >= width) {
        next_row();
        continue;
      }
      const std::size_t room = width - used;
      row += word.substr(0, bytes_of(word, room));
      word.remove_prefix(bytes_of(word, room));
      length -= room;
      next_row();
    }
    if (length == 0) continue;
    row += word;
    used += length;
    bare = false;
  }
  if (!bare || rows.empty()) rows.push_back(row);
  return rows;
}

std::string printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    // Where char is signed, byte 0x84 would be -124 and wrongly become '?'.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
  return shown;
}

}  // namespace kit
