// What the fuzz targets share: a property check that stops the run with a
// message (libFuzzer then keeps the input as a crash artifact), and the
// input bytes as a text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Runs before a broken property is reported, when set: a target undoes what
// would keep the report from stderr (a file size limit, say).
inline void (*before_report)() = nullptr;

// Stops the run when a property does not hold.
inline void require(bool holds, const char* property, std::string_view detail = {}) {
  if (holds) return;
  if (before_report) before_report();
  std::fprintf(stderr, "property broken: %s\n", property);
  if (!detail.empty()) {
    std::fprintf(stderr, "  detail: \"");
    for (unsigned char c : detail) {
      if (c >= 32 && c < 127 && c != '"' && c != '\\')
        std::fputc(c, stderr);
      else
        std::fprintf(stderr, "\\x%02x", c);
    }
    std::fprintf(stderr, "\"\n");
  }
  std::abort();
}

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
