// The page settings and the placing of a form's bytes on a page, over any
// input: the offset and account settings as typed into the environment, a
// reference as a list file holds it, and the bytes of a form.
//
// The input is four texts separated by NUL bytes: KIRJURI_OFFSET,
// KIRJURI_ACCOUNT, the reference, the form's bytes; its first byte picks the
// paper and the alignment page. Properties: the settings are taken or give
// one line naming the setting; the barcode's digits are 54, begin with 4 or
// 5 and the account, and come only from a reference of digits or an RF
// reference; every character lands on the grid of 1/10 by 1/6 inch moved
// by the offset, on the page; a barcode comes only with an account, on a
// form that is no alignment page.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "kit/payments/bank_barcode.h"
#include "kirjuri/pages/page.h"
#include "kirjuri/pages/page_settings.h"

namespace {

using fuzz::require;

bool on_grid(double v, double step) {
  const double n = v / step;
  return std::fabs(n - std::round(n)) < 1e-6;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> parts(1);
  for (char c : input) {
    if (c == '\0' && parts.size() < 4) parts.emplace_back();
    else parts.back().push_back(c);
  }
  parts.resize(4);
  // The form types, and a form without one.
  const kirjuri::FormType* type = kirjuri::form_type(data[0] & 3);
  const kirjuri::FormFacts facts{type ? *type : kirjuri::FormType{}, (data[0] & 4) != 0, parts[2]};

  const auto r = kirjuri::page_settings(parts[0].c_str(), parts[1].c_str());
  if (!r.error.empty()) {
    require(r.error.rfind("KIRJURI_OFFSET=", 0) == 0 || r.error.rfind("KIRJURI_ACCOUNT=", 0) == 0,
            "a refused setting is named", r.error);
    require(r.error.find('\n') == std::string::npos, "a refusal is one line", r.error);
    return 0;
  }
  const kirjuri::PageSettings& s = r.settings;
  require(s.account.empty() || s.account.size() == 16, "an account is 16 digits", s.account);
  if (!s.account.empty()) {
    if (const auto digits = kit::bank_barcode_digits(s.account, parts[2])) {
      require(digits->size() == 54 && digits->find_first_not_of("0123456789") == std::string::npos,
              "the barcode is 54 digits", *digits);
      require((*digits)[0] == '4' || (*digits)[0] == '5', "version 4 or 5", *digits);
      require(digits->compare(1, 16, s.account) == 0, "the account follows the version", *digits);
      require(parts[2].find_first_not_of(" 0123456789RF") == std::string::npos,
              "only digits and RF make a barcode", parts[2]);
    }
  }
  // An offset beyond any paper says nothing about the grid.
  if (std::fabs(s.offset_x_mm) > 1e6 || std::fabs(s.offset_y_mm) > 1e6) return 0;
  const auto page = kirjuri::lay_out_page(facts, parts[3], s);
  const double dx = s.offset_x_mm * kirjuri::kPointsPerMm, dy = s.offset_y_mm * kirjuri::kPointsPerMm;
  for (const kirjuri::TextRun& run : page.runs) {
    require(!run.bytes.empty(), "no empty run");
    require(on_grid(run.x - dx, kirjuri::kCellWidth) && on_grid(run.top - dy, kirjuri::kCellHeight),
            "a run starts on a cell", run.bytes);
    require(run.top - dy + kirjuri::kCellHeight <= page.height + 1e-6 && run.top - dy >= 0,
            "a run is on the page", run.bytes);
    for (char c : run.bytes) require(static_cast<unsigned char>(c) >= 32, "no control byte is drawn", run.bytes);
  }
  if (page.barcode) {
    require(!s.account.empty() && !facts.alignment, "a barcode only with an account, not on the alignment page");
    require(page.barcode->modules == 332 && !page.barcode->bars.empty(), "the symbol is set C alone");
  }
  return 0;
}
