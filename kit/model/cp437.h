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

// A push decoder of UTF-8: bytes go in one at a time, whole code points come
// out. Malformed input (stray continuation bytes, overlong forms, surrogates,
// code points above U+10FFFF, a sequence cut short by a new start) is dropped
// without swallowing the byte that follows it: a byte that interrupts a
// sequence starts afresh.
class Utf8Decoder {
 public:
  // Push one byte; true when it completes a code point, which is then in *cp.
  bool push(unsigned char byte, char32_t* cp);
  // Forget a sequence in progress.
  void reset() { need_ = 0; }
  // A sequence is in progress.
  bool pending() const { return need_ > 0; }

 private:
  char32_t cp_ = 0;
  char32_t min_ = 0;  // the least code point the sequence may encode
  int need_ = 0;      // continuation bytes still to come
};

}  // namespace kit
