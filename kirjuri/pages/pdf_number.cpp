// Three decimals by whole numbers: a double is m * 2^e exactly (m of 53
// bits), so 1000 |v| is m * 1000 * 2^e, which 128 bits hold exactly for
// every |v| below 2^64; the bits shifted out decide the rounding. Anything
// larger, and what is no number, goes through snprintf (no page has such a
// length).
#include "kirjuri/pages/pdf_number.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace kirjuri {
namespace {

using u128 = unsigned __int128;

void append_printed(std::string& out, double v) {
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.3f", v);
  if (n < 0 || n >= static_cast<int>(sizeof buf)) n = 0;
  while (n > 0 && buf[n - 1] == '0') --n;
  if (n > 0 && buf[n - 1] == '.') --n;
  if (n == 2 && buf[0] == '-' && buf[1] == '0') {
    buf[0] = '0';
    n = 1;
  }
  out.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

void append_pdf_number(std::string& out, double v) {
  const double magnitude = std::fabs(v);
  if (!(magnitude < 0x1p64)) {
    append_printed(out, v);
    out.push_back(' ');
    return;
  }
  // 1000 |v| rounded: thousandths.
  u128 thousandths = 0;
  if (magnitude != 0) {
    int e = 0;
    const double fraction = std::frexp(magnitude, &e);  // [0.5, 1) * 2^e
    const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    e -= 53;
    const u128 scaled = static_cast<u128>(m) * 1000;
    if (e >= 0) {
      thousandths = scaled << e;
    } else if (-e < 128) {
      const int shift = -e;
      thousandths = scaled >> shift;
      const u128 rest = scaled - (thousandths << shift);
      const u128 half = static_cast<u128>(1) << (shift - 1);
      if (rest > half || (rest == half && (thousandths & 1))) ++thousandths;
    }  // else below 2^-64: zero
  }
  if (thousandths == 0) {
    out += "0 ";
    return;
  }
  char digits[48];
  int n = 0;
  u128 whole = thousandths / 1000;
  int part = static_cast<int>(thousandths % 1000);
  int decimals = 3;
  while (decimals > 0 && part % 10 == 0) {
    part /= 10;
    --decimals;
  }
  for (int i = 0; i < decimals; ++i, part /= 10) digits[n++] = static_cast<char>('0' + part % 10);
  if (decimals > 0) digits[n++] = '.';
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(whole % 10));
    whole /= 10;
  } while (whole != 0);
  if (v < 0) digits[n++] = '-';
  while (n > 0) out.push_back(digits[--n]);
  out.push_back(' ');
}

}  // namespace kirjuri
