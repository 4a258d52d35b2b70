// The grammar of a number at the start of a text, as the lenient conversion
// reads it, in one place: the conversion to double (kit/model/numbers.h) and the
// exact whole-number reading of base texts (kit/payments/reference.h) both take
// what this scanner found. Pure; it finds, it does not convert.
//
// The grammar: leading blanks, tabs and line feeds are skipped (a carriage
// return there ends the text: nothing is read); blanks, tabs, line feeds and
// carriage returns inside the number are ignored; then either an optional
// sign, digits with at most one point and an optional exponent (E or D in
// either case, an optional sign, digits; an E or D without exponent digits
// only ends the number), or "&H" and hexadecimal digits, or "&O" or "&" and
// octal digits. The first other character ends the number.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// Whether a character is one of the blanks that the grammar ignores inside a
// number: blank, tab, line feed, carriage return.
constexpr bool blank_inside_number(char c) {
  constexpr unsigned long long kBlanks = 1ull << ' ' | 1ull << '\t' | 1ull << '\n' | 1ull << '\r';
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' && (kBlanks >> u & 1) != 0;
}

enum class NumberKind : unsigned char {
  kNone,     // no digit was read: the value is 0
  kDecimal,  // sign, digits, point, exponent
  kHex,      // &H
  kOctal,    // &O or &
};

// What the scanner found. The views point into the scanned text, which must
// outlive the scan, and span the blanks that stood among their characters.
struct NumberScan {
  NumberKind kind = NumberKind::kNone;
  bool negative = false;           // decimal: a "-" sign was read
  bool point = false;              // decimal: the mantissa holds a point
  bool exponent_negative = false;  // decimal: a "-" before the exponent digits
  bool spaced = false;             // blanks stand among the characters of a part
  // Decimal: the mantissa from its first to its last digit or point.
  // Hex and octal: the radix digits from the first to the last.
  std::string_view digits;
  // Decimal: the exponent digits from the first to the last; empty when the
  // number has no exponent (also after an E or D without digits).
  std::string_view exponent;

  // `digits`, or `exponent`, appended to `out` with the blanks left out.
  void append_digits(std::string& out) const { append(digits, out); }
  void append_exponent(std::string& out) const { append(exponent, out); }

 private:
  void append(std::string_view part, std::string& out) const {
    if (spaced) {
      append_spaced(part, out);
    } else {
      out.append(part);
    }
  }
  static void append_spaced(std::string_view part, std::string& out);
};

// The number at the start of a text.
NumberScan scan_number(std::string_view text);

}  // namespace kit
