// Code page 437: the glyph table against independent values, the round trip
// of all 256 bytes, and the decoding of UTF-8 text.
#include "kit/model/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using kit::cp437;
using kit::from_unicode;
using kit::glyph;

// Values from the published code page 437 to Unicode mapping, chosen where a
// table is easy to get wrong: the Finnish letters, every box-drawing family,
// the two look-alike dots, the pictures of the control codes.
TEST(Cp437, GlyphsMatchThePublishedMapping) {
  struct Case { unsigned char byte; char32_t cp; } const cases[] = {
      {0x84, U'ä'}, {0x94, U'ö'}, {0x8E, U'Ä'}, {0x99, U'Ö'}, {0x86, U'å'}, {0x8F, U'Å'},
      {0x82, U'é'}, {0x81, U'ü'}, {0x9A, U'Ü'}, {0x80, U'Ç'}, {0xA4, U'ñ'}, {0xE1, U'ß'},
      {0xC9, U'╔'}, {0xBB, U'╗'}, {0xC8, U'╚'}, {0xBC, U'╝'}, {0xCD, U'═'}, {0xBA, U'║'},
      {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'}, {0xC4, U'─'}, {0xB3, U'│'},
      {0xC3, U'├'}, {0xB4, U'┤'}, {0xC2, U'┬'}, {0xC1, U'┴'}, {0xC5, U'┼'}, {0xCE, U'╬'},
      {0xD5, U'╒'}, {0xD6, U'╓'}, {0xB8, U'╕'}, {0xB7, U'╖'}, {0xD4, U'╘'}, {0xD3, U'╙'},
      {0xBE, U'╛'}, {0xBD, U'╜'}, {0xC6, U'╞'}, {0xC7, U'╟'}, {0xB5, U'╡'}, {0xB6, U'╢'},
      {0xD1, U'╤'}, {0xD2, U'╥'}, {0xCF, U'╧'}, {0xD0, U'╨'}, {0xD8, U'╪'}, {0xD7, U'╫'},
      {0xB0, U'░'}, {0xB1, U'▒'}, {0xB2, U'▓'}, {0xDB, U'█'}, {0xDC, U'▄'}, {0xDF, U'▀'},
      {0xDD, U'▌'}, {0xDE, U'▐'}, {0xFE, U'■'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0x07, U'•'},
      {0x9E, U'₧'}, {0x9F, U'ƒ'}, {0xA9, U'⌐'}, {0xE6, U'µ'}, {0xEE, U'ε'}, {0xFC, U'ⁿ'},
      {0x01, U'☺'}, {0x02, U'☻'}, {0x03, U'♥'}, {0x0F, U'☼'}, {0x13, U'‼'}, {0x14, U'¶'},
      {0x15, U'§'}, {0x1C, U'∟'}, {0x7F, U'⌂'}, {0xFF, 0x00A0}, {0x00, U' '}, {'A', U'A'},
  };
  for (const auto& c : cases) EXPECT_EQ(glyph(c.byte), c.cp) << "byte " << int(c.byte);
}

TEST(Cp437, EveryByteButZeroComesBackFromItsGlyph) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    const char32_t g = glyph(static_cast<unsigned char>(b));
    EXPECT_TRUE(seen.insert(g).second) << "byte " << b << " shares its glyph";
    EXPECT_EQ(from_unicode(g), b) << "byte " << b;
  }
  EXPECT_EQ(from_unicode(glyph(0)), ' ');  // 0 is a blank, shown as one
}

TEST(Cp437, UnicodeWithoutAPlaceHasNoByte) {
  for (char32_t cp : {U'€', U'ł', U'Ж', char32_t{0x7F}, char32_t{0x85}, char32_t{0x1F600}})
    EXPECT_EQ(from_unicode(cp), -1) << std::hex << unsigned(cp);
}

TEST(Cp437, TextRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 32; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(cp437(kit::to_utf8(all)), all);
  EXPECT_EQ(kit::to_utf8("\x84\x94\xC9\xCD\xBB"), "äö╔═╗");
}

// Malformed UTF-8 is dropped without taking the next character with it.
TEST(Cp437, MalformedUtf8IsDroppedAndDecodingResumes) {
  struct Case { const char* in; const char* out; } const cases[] = {
      {"Päivää", "P\x84iv\x84\x84"},
      {"\xC3x", "x"},                    // cut short by an ASCII byte
      {"\xE2\x95y\xC3\xA4", "y\x84"},    // cut short, then a whole character
      {"\xC3\xC3\xA4", "\x84"},          // cut short by a new start
      {"\x80\xBF" "a", "a"},             // stray continuation bytes
      {"\xC0\xAF\xE0\x80\xAF", ""},      // overlong forms of '/'
      {"\xED\xA0\x80z", "z"},            // a surrogate
      {"\xF4\x90\x80\x80", ""},          // above U+10FFFF
      {"\xF8\x88\x80\x80\x80!", "!"},    // five-byte forms do not exist
      {"a\xE2\x95", "a"},                // cut short by the end
      {"€ 5", " 5"},                     // no code page 437 form
  };
  for (const auto& c : cases) EXPECT_EQ(cp437(c.in), c.out) << c.in;
}

}  // namespace
