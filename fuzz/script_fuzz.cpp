// The lines of a script's run and the check of references, from any input.
//
// The input: a byte of flags (bit 0: RF lines), two bytes of the count (up
// to 600), a byte of the block size (1 to 200), up to 19 bytes that become
// the first base's digits (a byte's value mod 10) up to a line feed, and then
// texts to check, one a line.
//
// A run must give, block by block and in whole lines, what the reference
// rule gives step by step (with the RF form of each line made the long
// way); a verdict must say "valid" only of a reference that is one by a
// check done here again, and print it in its groups.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "fuzz/list_file_rules.h"
#include "laskuri/check.h"
#include "kit/payments/reference.h"
#include "kit/payments/rf.h"
#include "laskuri/run_lines.h"

namespace {

using fuzz::require;

// The remainder mod 97 of digits and upper-case letters, a digit at a time.
unsigned slow_mod97(std::string_view text) {
  unsigned r = 0;
  for (const char c : text) {
    const unsigned v = c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'A') + 10;
    r = v >= 10 ? (r * 100 + v) % 97 : (r * 10 + v) % 97;
  }
  return r;
}

void check_run(bool rf, std::uint64_t count, std::size_t block_size, const std::string& first) {
  laskuri::RunLines lines(first, count, rf);
  std::string all;
  std::string block;
  for (bool more = true; more;) {
    block.clear();
    more = lines.fill(block, block_size);
    require(block.size() >= 2 && block.compare(block.size() - 2, 2, "\r\n") == 0,
            "a block ends with a whole line", block);
    require(!more || block.size() >= block_size, "a block before the last is full", block);
    all += block;
  }
  std::string expected;
  std::string base = first;
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::string reference = kit::reference_of(base);
    require(reference.back() == fuzz::expected_check_digit(base), "the check digit", base);
    if (rf) {
      const std::string line = kit::rf_of_finnish(reference);
      const std::string body = line.substr(4);
      require(body == "0" || (body.front() != '0' && reference.find(body) != std::string::npos),
              "the RF body is the reference without its leading zeros", line);
      require(slow_mod97(body + "RF" + line.substr(2, 2)) == 1, "the RF line checks", line);
      expected += line;
    } else {
      expected += reference;
    }
    expected += "\r\n";
    base = kit::successor(base);
  }
  require(all == expected, "the run is the rule's, step by step", first);
}

void check_text(std::string_view text) {
  const laskuri::Verdict v = laskuri::check_reference(text);
  std::string compact;
  for (const char c : text)
    if (c != ' ') compact += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  std::string printed;
  for (const char c : v.printed)
    if (c != ' ') printed += c;
  require(printed == compact || v.printed == text, "printed is the reference in groups, or as given", text);
  if (!v.ok()) return;
  require(v.printed.find("  ") == std::string::npos && v.printed.front() != ' ' && v.printed.back() != ' ',
          "groups are parted by one space", v.printed);
  if (compact.compare(0, 2, "RF") == 0) {
    require(compact.size() >= 5 && compact.size() <= 25, "an RF reference has 1 to 21 after RF and two", text);
    for (const char c : compact)
      require((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'), "only letters and digits", text);
    require(compact[2] <= '9' && compact[3] <= '9', "two check digits", text);
    require(slow_mod97(compact.substr(4) + compact.substr(0, 4)) == 1, "the remainder is 1", text);
  } else {
    require(compact.size() >= 4 && compact.size() <= 20, "a Finnish reference has 4 to 20 digits", text);
    for (const char c : compact) require(c >= '0' && c <= '9', "only digits", text);
    require(fuzz::expected_check_digit(compact.substr(0, compact.size() - 1)) == compact.back(),
            "the 7-3-1 check digit", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const bool rf = data[0] & 1;
  const std::uint64_t count = (data[1] | data[2] << 8) % 600 + 1;
  const std::size_t block_size = data[3] % 200 + 1;
  std::size_t at = 4;
  std::string first;
  while (at < size && data[at] != '\n' && first.size() < laskuri::kRunLongestBase)
    first += static_cast<char>('0' + data[at++] % 10);
  if (first.empty()) first = "0";
  // The run stays within 19 digits: its last base is at most 19 nines.
  const std::uint64_t room = 9'999'999'999'999'999'999u - std::stoull(first) + 1;
  check_run(rf, std::min(count, room), block_size, first);
  const std::string_view rest = fuzz::text_of(data + at, size - at);
  for (std::size_t from = 0; from <= rest.size();) {
    const std::size_t end = std::min(rest.find('\n', from), rest.size());
    check_text(rest.substr(from, end - from));
    from = end + 1;
  }
  return 0;
}
