// The RF creditor reference's arithmetic. The remainder gathers up to 16
// digits in 64 bits before it divides, so a body of any length costs one
// division per 16 digits.
#include "kit/payments/rf.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace kit {
namespace {

// "RF" read as letters: R = 27, F = 15.
constexpr std::string_view kRf = "2715";

// Below this, two more digits still fit in 64 bits.
constexpr std::uint64_t kGatherBelow = 10'000'000'000'000'000;

}  // namespace

unsigned rf_check_of_remainder(unsigned body_remainder) {
  // The body followed by "RF00", read as digits: six more, 271500.
  return 98 - static_cast<unsigned>((body_remainder * std::uint64_t{1'000'000} + 271'500) % 97);
}

unsigned mod97(std::string_view text, unsigned remainder) {
  std::uint64_t gathered = remainder;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      gathered = gathered * 10 + static_cast<unsigned>(c - '0');
    } else {
      assert(c >= 'A' && c <= 'Z');
      gathered = gathered * 100 + static_cast<unsigned>(c - 'A') + 10;
    }
    if (gathered >= kGatherBelow) gathered %= 97;
  }
  return static_cast<unsigned>(gathered % 97);
}

std::string rf_check_digits(std::string_view body) {
  const unsigned check = rf_check_of_remainder(mod97(body));
  return {static_cast<char>('0' + check / 10), static_cast<char>('0' + check % 10)};
}

bool rf_checks(std::string_view compact) {
  assert(compact.size() >= 4);
  return mod97(compact.substr(2, 2), mod97(kRf, mod97(compact.substr(4)))) == 1;
}

char* write_rf_of_finnish(char* out, std::string_view reference) {
  const std::size_t significant = reference.find_first_not_of('0');
  const std::string_view body =
      significant == std::string_view::npos ? std::string_view("0") : reference.substr(significant);
  const unsigned check = rf_check_of_remainder(mod97(body));
  *out++ = 'R';
  *out++ = 'F';
  *out++ = static_cast<char>('0' + check / 10);
  *out++ = static_cast<char>('0' + check % 10);
  std::memcpy(out, body.data(), body.size());
  return out + body.size();
}

std::string rf_of_finnish(std::string_view reference) {
  std::string rf(reference.size() + 4, '\0');
  rf.resize(static_cast<std::size_t>(write_rf_of_finnish(rf.data(), reference) - rf.data()));
  return rf;
}

}  // namespace kit
