// The Finnish bank barcode (pankkiviivakoodi) of a form: the payee's account
// from its IBAN, and the 54 digits of the symbol for a reference, with no
// amount and no due date. Pure: texts in, texts out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit {

// "FI" and 16 digits, blanks aside: the shape of a Finnish IBAN, its check
// not looked at.
bool finnish_iban_shape(std::string_view iban);

// The 16 digits after "FI" of a Finnish IBAN written with or without blanks
// ("FI79 4405 2020 0360 82"), or nothing when it is not a Finnish IBAN of 18
// characters or fails its mod-97 check.
std::optional<std::string> finnish_account(std::string_view iban);

// The 54 digits for `account` (16 digits) and a reference as printed on the
// form (blanks between its groups allowed):
//   version 4, a Finnish reference of 4 to 20 digits with a right 7-3-1
//   check digit: "4", account, "00000000", "000", the reference zero-padded
//   to 20 digits, "000000";
//   version 5, an RF creditor reference (ISO 11649) whose body is 1 to 21
//   digits and whose check digits are right: "5", account, "00000000", the
//   two check digits, the body zero-padded to 21 digits, "000000".
// Nothing for any other reference.
std::optional<std::string> bank_barcode_digits(std::string_view account, std::string_view reference);

}  // namespace kit
