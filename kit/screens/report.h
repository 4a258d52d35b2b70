// The failure report that ends a program: it needs the console, so it sits
// above it, apart from the failure values of kit/model/failure.h.
#pragma once

#include <string_view>

#include "kit/model/failure.h"

namespace kit {

class Console;

// The failure report and its closing steps, then ProgramEnd:
//   <line end>Overflow in line 0 of module LASKURI at address 1A2B:0040<line end>
//   <line end>Hit any key to return to system<wait><line end>
// `program` is the program name in capitals; `location` a short stable code.
[[noreturn]] void report_failure(Console& console, const Failure& failure,
                                 std::string_view program, std::string_view location);

}  // namespace kit
