// The check of one reference as a person or a bookkeeping system writes it:
// a Finnish reference (4 to 20 digits, the last the 7-3-1 check digit of the
// others) or an RF creditor reference (ISO 11649). Spaces anywhere are
// ignored and letters may be of either case; the verdict gives the
// reference in its printed form and what is wrong with it, if anything.
#pragma once

#include <string>
#include <string_view>

namespace laskuri {

struct Verdict {
  // Groups of five digits from the right for a Finnish reference
  // ("12 34561"), of four characters from the left for an RF one
  // ("RF18 5390 0754 7034"); a text that is neither, as it was given.
  std::string printed;
  // Empty for a valid reference, else why it is not one.
  std::string reason;
  bool ok() const { return reason.empty(); }
};

Verdict check_reference(std::string_view text);

}  // namespace laskuri
