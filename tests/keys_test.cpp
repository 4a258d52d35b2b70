// The bytes of ordinary keys into key texts: control bytes, UTF-8 characters
// and a single-byte locale's characters into code page 437, sequences split
// across reads, malformed input, and the escape sequences of keys that the
// terminal description does not know.
#include "kit/model/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kit::keys::HighBytes;
using kit::keys::KeyDecoder;

// The keys of `bursts`, each pushed one byte at a time and followed by the
// end of the burst, joined (every key the decoder gives is one character).
std::string keys_of(KeyDecoder& d, const std::vector<std::string>& bursts) {
  std::string out;
  for (const std::string& burst : bursts) {
    for (char c : burst) out += d.push(static_cast<unsigned char>(c));
    out += d.end_of_burst();
  }
  return out;
}

std::string keys_of(const std::vector<std::string>& bursts) {
  KeyDecoder d;
  return keys_of(d, bursts);
}

TEST(KeyDecoder, ControlBytesAreTheirKeys) {
  struct Case { unsigned char byte; const char* key; } const cases[] = {
      {'\r', "\r"},                        // Enter
      {'\n', "\n"},                        // Ctrl+J: a control key, not Enter
      {0x08, "\b"}, {0x7F, "\b"},          // Backspace, likewise
      {'\t', "\t"}, {0x1B, "\x1b"},
      {0x01, "\x01"}, {0x03, "\x03"}, {0x11, "\x11"}, {0x13, "\x13"}, {0x1A, "\x1a"},
      {0x1D, "\x1d"}, {' ', " "}, {'~', "~"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keys_of({std::string(1, static_cast<char>(c.byte))}), c.key) << int(c.byte);
  EXPECT_EQ(keys_of({std::string(1, '\0')}), "");  // would read as the start of an extended key
}

// Every character above ASCII, typed as UTF-8, arrives as its code page 437
// byte; so do the pictures of the control codes, but for those of the codes
// the console acts on (the picture of 3 would be Ctrl+C, of 13 Enter).
TEST(KeyDecoder, EveryCodePageCharacterTypedInUtf8) {
  const std::string acted = {'\x03', '\x07', '\x08', '\x09', '\x0a', '\x0b', '\x0c',
                             '\x0d', '\x1b', '\x1c', '\x1d', '\x1e', '\x1f'};
  for (int b = 1; b < 256; ++b) {
    const std::string utf8 = kit::utf8_of(kit::glyph(static_cast<unsigned char>(b)));
    const bool dropped = acted.find(static_cast<char>(b)) != std::string::npos;
    const std::string expected = dropped ? "" : std::string(1, static_cast<char>(b));
    EXPECT_EQ(keys_of({utf8}), expected) << "byte " << b;
  }
  EXPECT_EQ(keys_of({"§¶"}), "\x15\x14");  // keys of a Finnish keyboard
}

TEST(KeyDecoder, SequencesSplitAcrossReadsStayWhole) {
  const std::string text = "Hyvää päivää, ÅÖé ╔═╗";
  std::vector<std::string> bursts;  // uneven pieces, each its own read
  for (std::size_t i = 0, step = 1; i < text.size(); i += step, step = step % 3 + 1)
    bursts.push_back(text.substr(i, step));
  EXPECT_EQ(keys_of(bursts), kit::cp437(text));
}

TEST(KeyDecoder, MalformedInputDoesNotSwallowTheNextKey) {
  struct Case { const char* in; const char* keys; } const cases[] = {
      {"\xC3" "a", "a"},
      {"\xE2\x95\r", "\r"},
      {"\xC3\xC3\xA4", "\x84"},
      {"\x80\xFF" "b", "b"},
      {"\xC0\x81" "c", "c"},   // overlong Ctrl+A
      {"€x", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(keys_of({c.in}), c.keys) << c.in;
}

TEST(KeyDecoder, CutForgetsACharacterInProgress) {
  KeyDecoder d;
  EXPECT_EQ(d.push(0xC3), "");
  EXPECT_EQ(d.cut(), "");  // an arrow key came in between
  EXPECT_EQ(d.push(0xA4), "");
  EXPECT_EQ(keys_of(d, {"ö"}), "\x94");
}

// ---- a single-byte locale ----------------------------------------------

HighBytes table_of(std::initializer_list<std::pair<unsigned char, char32_t>> characters) {
  HighBytes table = kit::keys::no_high_bytes();
  for (auto [byte, cp] : characters) table[byte - 0x80] = cp;
  return table;
}

// ISO 8859-15 as the C library gives it.
HighBytes latin9() {
  HighBytes table = kit::keys::no_high_bytes();
  for (int b = 0x80; b <= 0xFF; ++b) table[b - 0x80] = static_cast<char32_t>(b);
  table[0xA4 - 0x80] = U'€';
  table[0xBD - 0x80] = U'œ';
  return table;
}

TEST(KeyDecoder, SingleByteLocaleBytesAreItsCharacters) {
  struct Case { const char* in; const char* keys; } const cases[] = {
      {"x\xE4\xF6\xC5", "x\x84\x94\x8f"},  // x, ä, ö and Å: one byte each
      {"\xC3\xB6", "\x14"},                  // Ã (no code page 437 form) and ¶, not UTF-8 ö
      {"\xA4", ""},                          // € has no code page 437 form
      {"\xBD" "a", "a"},                     // nor has œ
      {"\xA7", "\x15"},                      // §, a picture that is a character
      {"\x85", ""},                          // a C1 control is no key
  };
  for (const auto& c : cases) {
    KeyDecoder d(latin9());
    EXPECT_EQ(keys_of(d, {c.in}), c.keys) << c.in;
  }
}

// Where the locale has no character for a byte, the bytes are UTF-8; a byte
// with a character ends a UTF-8 character in progress, as an ASCII byte does.
TEST(KeyDecoder, BytesWithoutALocaleCharacterAreUtf8) {
  const HighBytes holes = table_of({{0xE4, U'ä'}, {0xF6, U'ö'}});
  struct Case { const char* in; const char* keys; } const cases[] = {
      {"\xE4\xF6", "\x84\x94"},
      {"\xC3\xA4", "\x84"},          // ä in UTF-8: both bytes are holes
      {"\xC3\xE4", "\x84"},          // cut short by the locale's ä
      {"\xE2\x95\x94", "\xc9"},      // ╔
  };
  for (const auto& c : cases) {
    KeyDecoder d(holes);
    EXPECT_EQ(keys_of(d, {c.in}), c.keys) << c.in;
  }
}

// ---- escape sequences ------------------------------------------------------

// A key the terminal description does not know arrives as its sequence; when
// the whole sequence came together it is dropped, else its bytes are keys.
TEST(KeyDecoder, UnknownSequencesThatArriveTogetherAreDropped) {
  const std::string long_csi = "\x1b[" + std::string(29, '1') + "~";  // 32 bytes
  struct Case { std::vector<std::string> bursts; std::string keys; } const cases[] = {
      {{"\x1b[1~"}, ""},                     // Home of another terminal
      {{"\x1b[1~x"}, "x"},                   // and what follows it stays
      {{"\x1b[1;5H", "\x1b[?25h"}, ""},      // parameters
      {{"\x1b[ q"}, ""},                     // an intermediate byte
      {{"\x1bOZ", "\x1bO5P"}, ""},           // SS3, with a parameter too
      {{long_csi}, ""},
      {{"a\x1b[200~b"}, "ab"},
      {{"\x1b\x1b[A"}, "\x1b"},              // an Esc, then a whole sequence
      {{"\x1b"}, "\x1b"},                    // a lone Esc is the Esc key
      {{"\x1b", "[1~"}, "\x1b[1~"},          // Esc, then typed text later
      {{"\x1b[1", "~"}, "\x1b[1~"},          // cut short by the end of a burst
      {{"\x1bx"}, "\x1bx"},                  // Esc and a key that starts nothing
      {{"\x1b[1\r"}, "\x1b[1\r"},            // broken by a control byte
      {{"\x1b[1 1~"}, "\x1b[1 1~"},          // a parameter after an intermediate
      {{"\x1bO\x1b"}, "\x1bO\x1b"},
      {{"\x1b\xC3\xA4"}, "\x1b\x84"},        // Esc and ä in UTF-8
      {{"\x1b[" + std::string(30, '1') + "~"}, "\x1b[" + std::string(30, '1') + "~"},  // too long
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& b : c.bursts) shown += "|" + b;
    EXPECT_EQ(keys_of(c.bursts), c.keys) << shown;
  }
}

TEST(KeyDecoder, EscIsHeldUntilNothingMoreIsWaiting) {
  KeyDecoder d;
  EXPECT_EQ(d.push(0x1B), "");
  EXPECT_EQ(d.end_of_burst(), "\x1b");
  EXPECT_EQ(d.end_of_burst(), "");  // given once
}

TEST(KeyDecoder, CutGivesTheHeldBytesAsKeys) {
  KeyDecoder d;
  EXPECT_EQ(d.push(0x1B), "");
  EXPECT_EQ(d.push('['), "");
  EXPECT_EQ(d.cut(), "\x1b[");  // a key that curses decoded came in between
  EXPECT_EQ(keys_of(d, {"A"}), "A");
}

}  // namespace
