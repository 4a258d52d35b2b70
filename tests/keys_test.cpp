// The bytes of ordinary keys into key texts: control bytes, UTF-8 characters
// into code page 437, sequences split across reads, malformed input.
#include "kit/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kit::keys::ByteDecoder;

// The key texts of a byte stream pushed one byte at a time, joined.
std::string typed(ByteDecoder& d, const std::string& bytes) {
  std::string out;
  for (char c : bytes) out += d.push(static_cast<unsigned char>(c));
  return out;
}

std::string typed(const std::string& bytes) {
  ByteDecoder d;
  return typed(d, bytes);
}

TEST(ByteDecoder, ControlBytesAreTheirKeys) {
  struct Case { unsigned char byte; const char* key; } const cases[] = {
      {'\r', "\r"}, {'\n', "\r"},          // Enter, whichever the terminal sends
      {0x08, "\b"}, {0x7F, "\b"},          // Backspace, likewise
      {'\t', "\t"}, {0x1B, "\x1b"},
      {0x01, "\x01"}, {0x03, "\x03"}, {0x11, "\x11"}, {0x13, "\x13"}, {0x1A, "\x1a"},
      {0x1D, "\x1d"}, {' ', " "}, {'~', "~"},
  };
  for (const auto& c : cases) {
    ByteDecoder d;
    EXPECT_EQ(d.push(c.byte), c.key) << int(c.byte);
  }
  ByteDecoder d;
  EXPECT_EQ(d.push(0), "");  // would read as the start of an extended key
}

// Every character above ASCII, typed as UTF-8, arrives as its code page 437
// byte; so do the pictures of the control codes, but for those of the codes
// the console acts on (the picture of 3 would be Ctrl+C, of 13 Enter).
TEST(ByteDecoder, EveryCodePageCharacterTypedInUtf8) {
  const std::string acted = {'\x03', '\x07', '\x08', '\x09', '\x0a', '\x0b', '\x0c',
                             '\x0d', '\x1b', '\x1c', '\x1d', '\x1e', '\x1f'};
  for (int b = 1; b < 256; ++b) {
    const std::string utf8 = kit::utf8_of(kit::glyph(static_cast<unsigned char>(b)));
    const bool dropped = acted.find(static_cast<char>(b)) != std::string::npos;
    const std::string expected = dropped ? "" : std::string(1, static_cast<char>(b));
    EXPECT_EQ(typed(utf8), expected) << "byte " << b;
  }
  EXPECT_EQ(typed("§¶"), "\x15\x14");  // keys of a Finnish keyboard
}

TEST(ByteDecoder, SequencesSplitAcrossReadsStayWhole) {
  ByteDecoder d;
  const std::string text = "Hyvää päivää, ÅÖé ╔═╗";
  std::string out;
  // One decoder over the whole text, fed in uneven pieces.
  for (std::size_t i = 0, step = 1; i < text.size(); i += step, step = step % 3 + 1)
    out += typed(d, text.substr(i, step));
  EXPECT_EQ(out, kit::cp437(text));
}

TEST(ByteDecoder, MalformedInputDoesNotSwallowTheNextKey) {
  struct Case { const char* in; const char* keys; } const cases[] = {
      {"\xC3" "a", "a"},
      {"\xE2\x95\r", "\r"},
      {"\xC3\xC3\xA4", "\x84"},
      {"\x80\xFF" "b", "b"},
      {"\xC0\x81" "c", "c"},   // overlong Ctrl+A
      {"€x", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(typed(c.in), c.keys) << c.in;
}

TEST(ByteDecoder, ResetForgetsACharacterInProgress) {
  ByteDecoder d;
  EXPECT_EQ(d.push(0xC3), "");
  d.reset();  // an arrow key came in between
  EXPECT_EQ(d.push(0xA4), "");
  EXPECT_EQ(typed(d, "ö"), "\x94");
}

}  // namespace
