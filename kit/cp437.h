// Code page 437 <-> Unicode.
//
// Every text inside the programs is a byte string in code page 437. Source
// literals are UTF-8 and go through cp437() once; file names go through
// to_utf8() on their way to the file system; the terminal shows each byte as
// the glyph of glyph().
#pragma once

#include <string>
#include <string_view>

namespace kit {

// The glyph of a code page 437 byte as a Unicode code point, for all 256
// (1-31 and 127 are the PC's pictures: 1 is ☺, 127 is ⌂; 0 and 255 are blanks).
char32_t glyph(unsigned char byte);

// The code page 437 byte whose glyph is `cp`, or -1 when there is none.
// ASCII maps to itself; the pictures of 1-31 map to their control codes.
int from_unicode(char32_t cp);

// UTF-8 text to code page 437; characters without a code page 437 form are dropped.
std::string cp437(std::string_view utf8);

// Code page 437 text to UTF-8 (each byte's glyph; below 32 the control code itself).
std::string to_utf8(std::string_view cp437_text);

// One code point as UTF-8.
std::string utf8_of(char32_t cp);

}  // namespace kit
