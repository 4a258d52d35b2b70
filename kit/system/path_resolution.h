// Path resolution by case: a name typed on a system made for file systems
// that ignore case, found on one that does not. laskuri upper-cases the
// names it creates, so `/home/anna/v.txt` would otherwise be looked for as
// a missing `/HOME/ANNA/V.TXT`.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// A typed name (code page 437) as a UTF-8 path, each component found
// case-insensitively: an exact match first, else the one entry that matches
// when the case of a to z is ignored, else the component as given (and
// nothing below a missing component is looked for). The slashes stay as
// typed.
std::string resolve_path(std::string_view cp437_name);

// The same for a name given as the file system spells names (a command
// line's argument): no conversion.
std::string resolve_native_path(std::string_view path);

}  // namespace kit
