// The lines of a script's run, written straight into the block.
#include "laskuri/run_lines.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "kit/payments/reference.h"
#include "kit/payments/rf.h"

namespace laskuri {
namespace {

// Copies at most 32 bytes in a few fixed-size moves: a line of a run is
// short, and a memcpy call for each costs as much as making the line.
inline void copy_short(char* to, const char* from, std::size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

}  // namespace

RunLines::RunLines(std::string_view first, std::uint64_t count, bool rf)
    : base_(first), check_(kit::check_digit_of(base_)), left_(count), rf_(rf) {
  assert(!base_.empty() && base_.size() <= kRunLongestBase);
}

bool RunLines::fill(std::string& block, std::size_t size) {
  // Lines are written straight into the block's room, with one resize at
  // each end: a run of millions pays for its bytes, not for appends.
  const std::size_t start = block.size();
  block.resize(std::max(start, size) + kLongestLine);
  char* at = block.data() + start;
  const char* const full = block.data() + size;
  while (left_ > 0 && at < full) {
    const std::size_t length = base_.size();
    if (rf_ && as_given_) {
      char reference[kRunLongestBase + 1];
      copy_short(reference, base_.data(), length);
      reference[length] = check_;
      at = kit::write_rf_of_finnish(at, {reference, length + 1});
    } else if (rf_) {
      // Plain digits: the body is the base and its check digit.
      const unsigned rf_check = kit::rf_check_of_remainder((base_remainder_ * 10 + (check_ - '0')) % 97);
      *at++ = 'R';
      *at++ = 'F';
      *at++ = static_cast<char>('0' + rf_check / 10);
      *at++ = static_cast<char>('0' + rf_check % 10);
      copy_short(at, base_.data(), length);
      at[length] = check_;
      at += length + 1;
    } else {
      copy_short(at, base_.data(), length);
      at[length] = check_;
      at += length + 1;
    }
    *at++ = '\r';
    *at++ = '\n';
    if (--left_ == 0) break;
    step();
  }
  block.resize(static_cast<std::size_t>(at - block.data()));
  return left_ > 0;
}

void RunLines::step() {
  // The first base as given may carry leading zeros: the successor rule
  // drops them. From there on the base is plain digits, and adding one in
  // place is the same rule without a new text a line.
  if (as_given_) {
    base_ = kit::successor(base_);
    as_given_ = false;
    base_remainder_ = kit::mod97(base_);
  } else {
    kit::increment(base_);
    base_remainder_ = (base_remainder_ + 1) % 97;
  }
  assert(base_.size() <= kRunLongestBase);
  // The last digit weighs 7: one more there takes 7 from the check digit
  // (mod 10), that is adds 3. After a carry the rule is asked again.
  if (base_.back() != '0')
    check_ = static_cast<char>('0' + (check_ - '0' + 3) % 10);
  else
    check_ = kit::check_digit_of(base_);
}

}  // namespace laskuri
