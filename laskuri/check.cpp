// The check of a reference: which kind it is, its printed form, and the
// first rule it breaks, in the order a person would mend them: characters,
// length, check digits.
#include "laskuri/check.h"

#include <algorithm>

#include "kit/payments/reference.h"
#include "kit/payments/rf.h"

namespace laskuri {
namespace {

constexpr std::size_t kFinnishShortest = 4;
constexpr std::size_t kFinnishLongest = 20;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `compact` in groups of `size` separated by one space, the short group at
// the left (from the right) or at the right (from the left).
std::string grouped(std::string_view compact, std::size_t size, bool from_right) {
  std::string out;
  const std::size_t lead = from_right ? (compact.size() % size ? compact.size() % size : size) : size;
  for (std::size_t at = 0; at < compact.size();) {
    const std::size_t take = at == 0 ? std::min(lead, compact.size()) : size;
    if (at != 0) out += ' ';
    out.append(compact.substr(at, take));
    at += take;
  }
  return out;
}

Verdict finnish(const std::string& digits) {
  Verdict v{grouped(digits, 5, true), {}};
  if (digits.size() < kFinnishShortest)
    v.reason = "too short: a Finnish reference has 4 to 20 digits";
  else if (digits.size() > kFinnishLongest)
    v.reason = "too long: a Finnish reference has 4 to 20 digits";
  else if (const char check = kit::check_digit_of(std::string_view(digits).substr(0, digits.size() - 1));
           check != digits.back())
    v.reason = std::string("wrong check digit: 7-3-1 gives ") + check;
  return v;
}

Verdict rf(const std::string& compact) {
  Verdict v{grouped(compact, 4, false), {}};
  const std::string_view body = std::string_view(compact).substr(std::min<std::size_t>(4, compact.size()));
  if (compact.size() < 4 || !is_digit(compact[2]) || !is_digit(compact[3]))
    v.reason = "not an RF reference: RF is followed by two check digits";
  else if (body.empty())
    v.reason = "too short: an RF reference has 1 to 21 letters or digits after its check digits";
  else if (body.size() > kit::kRfLongestBody)
    v.reason = "too long: an RF reference has 1 to 21 letters or digits after its check digits";
  else if (!kit::rf_checks(compact))
    v.reason = "wrong check digits: MOD 97-10 gives " + kit::rf_check_digits(body);
  return v;
}

}  // namespace

Verdict check_reference(std::string_view text) {
  std::string compact;
  for (const char c : text)
    if (c != ' ') compact += upper(c);
  const bool rf_kind = compact.size() >= 2 && compact.compare(0, 2, "RF") == 0;
  const bool allowed = std::all_of(compact.begin(), compact.end(),
                                   [&](char c) { return is_digit(c) || (rf_kind && is_upper(c)); });
  if (compact.empty()) return {std::string(text), "not a reference: no digits"};
  if (!allowed)
    return {std::string(text), rf_kind ? "not an RF reference: only letters and digits follow RF"
                                       : "not a reference: a Finnish one has only digits, an RF one starts with RF"};
  return rf_kind ? rf(compact) : finnish(compact);
}

}  // namespace laskuri
