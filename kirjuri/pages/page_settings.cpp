#include "kirjuri/pages/page_settings.h"

#include <vector>

#include "kit/payments/bank_barcode.h"

namespace kirjuri {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A sign, digits, and one decimal point or comma with digits on at least
// one side of it.
std::optional<double> millimetres(std::string_view text) {
  std::string_view s = trimmed(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  double whole = 0, fraction = 0, scale = 1;
  bool point = false, digits = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      digits = true;
      if (point) {
        scale /= 10;
        fraction += (c - '0') * scale;
      } else {
        whole = whole * 10 + (c - '0');
      }
    } else if ((c == '.' || c == ',') && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  const double v = whole + fraction;
  return negative ? -v : v;
}

// A setting's value as the error line shows it: one line, whatever it
// holds (control bytes and bytes above ASCII as \xNN), at most 60 bytes of it.
std::string shown(std::string_view value) {
  constexpr std::size_t kMost = 60;
  std::string out;
  for (std::size_t i = 0; i < value.size() && i < kMost; ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 32 && c < 127 && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  if (value.size() > kMost) out += "...";
  return out;
}

// A calibration moves the form by millimetres, not by a hand's width: more
// puts the barcode or the whole form off the paper.
constexpr double kMostOffset = 20;
constexpr const char* kMostOffsetText = "20";
bool within_reach(double mm) { return mm >= -kMostOffset && mm <= kMostOffset; }

}  // namespace

std::optional<Offset> parse_offset(std::string_view text) {
  std::size_t split = text.find(';');
  if (split == std::string_view::npos) {
    std::vector<std::size_t> commas;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == ',') commas.push_back(i);
    if (commas.size() == 1) split = commas[0];
    else if (commas.size() == 3) split = commas[1];
    else return std::nullopt;
  }
  const auto x = millimetres(text.substr(0, split));
  const auto y = millimetres(text.substr(split + 1));
  if (!x || !y) return std::nullopt;
  return Offset{*x, *y};
}

PageSettingsOrError page_settings(const char* offset, const char* account) {
  PageSettingsOrError r;
  if (offset && *offset) {
    const auto o = parse_offset(offset);
    if (!o) {
      r.error = "KIRJURI_OFFSET=\"" + shown(offset) +
                "\" is not two numbers of millimetres (X,Y: 1.5,-2 or 1,5;-2)";
      return r;
    }
    if (!within_reach(o->x) || !within_reach(o->y)) {
      r.error = "KIRJURI_OFFSET=\"" + shown(offset) + "\" moves the form too far (X and Y each from -" +
                kMostOffsetText + " to " + kMostOffsetText + " mm)";
      return r;
    }
    r.settings.offset_x_mm = o->x;
    r.settings.offset_y_mm = o->y;
  }
  if (account && *account) {
    const auto digits = kit::finnish_account(account);
    if (!digits) {
      r.error = "KIRJURI_ACCOUNT=\"" + shown(account) + "\" " +
                (kit::finnish_iban_shape(account) ? "fails the IBAN check: a digit is wrong"
                         : "is not a Finnish IBAN (FI and 16 digits)");
      return r;
    }
    r.settings.account = *digits;
  }
  return r;
}

}  // namespace kirjuri
