// The lines of a run of references for a script: the same bytes as the
// dialogue's file run for the same first base (the base text as given, then
// the successor rule, each reference and CR LF), or the RF creditor
// reference of each, made into blocks of whole lines without a limit on the
// count. Pure: bytes into a text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace laskuri {

// The longest base a run takes: 19 digits.
inline constexpr std::size_t kRunLongestBase = 19;

// The lines of a run, made a block at a time.
class RunLines {
 public:
  // The longest line: an RF line of a 19-digit base with its CR LF. A block
  // grows past the size asked for by at most this.
  static constexpr std::size_t kLongestLine = 2 + 2 + kRunLongestBase + 1 + 2;

  // `first` is 1 to kRunLongestBase decimal digits, as given; the run
  // stays within that many digits (its last base is at most 19 nines).
  RunLines(std::string_view first, std::uint64_t count, bool rf);
  // Appends whole lines to `block` while it is shorter than `size`; false
  // once the run has no line left.
  bool fill(std::string& block, std::size_t size);

 private:
  // The successor of the base and its check digit.
  void step();

  std::string base_;        // the current base text: the first as given, then plain digits
  char check_;              // its check digit
  bool as_given_ = true;    // base_ is still the first as given
  unsigned base_remainder_ = 0;  // of plain digits, mod 97, for the RF check digits
  std::uint64_t left_;
  bool rf_;
};

}  // namespace laskuri
