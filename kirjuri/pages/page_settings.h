// The settings of the pages, from the environment: KIRJURI_OFFSET="X,Y"
// (millimetres added to every position) and KIRJURI_ACCOUNT (the payee's
// Finnish IBAN, for the bank barcode). Read once at the start; a setting
// that cannot be right is told before the screen is touched.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kirjuri/pages/page.h"

namespace kirjuri {

// "X,Y" in millimetres: two numbers, each with an optional sign and a
// decimal point or a decimal comma, blanks around them allowed. They are
// separated by a semicolon, or else by the one comma when there is one, or
// else (both written with decimal commas) by the middle one of three.
struct Offset {
  double x = 0;
  double y = 0;
};
std::optional<Offset> parse_offset(std::string_view text);

// The page settings of the two variables' values (null: unset; empty counts
// as unset), or the line that says which one cannot be right: an offset
// that is no two numbers or has a part outside -20...20 mm, an account that
// is no Finnish IBAN.
struct PageSettingsOrError {
  PageSettings settings;
  std::string error;
};
PageSettingsOrError page_settings(const char* offset, const char* account);

}  // namespace kirjuri
