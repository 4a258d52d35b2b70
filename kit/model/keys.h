// Key texts: what "read a key without waiting" gives. Empty when no key is
// waiting; one character for an ordinary key (Enter 13, Esc 27, Backspace 8,
// Tab 9, Ctrl with a letter 1-26); character 0 and the PC scan code for an
// extended key. KeyDecoder turns the bytes a terminal sends for ordinary keys
// into key texts: pure, the end of a burst of input passed in.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "kit/model/cp437.h"

namespace kit::keys {

inline constexpr char kEnter = 13;
inline constexpr char kEsc = 27;
inline constexpr char kBackspace = 8;
inline constexpr char kTab = 9;
inline constexpr char kCtrlC = 3;

// PC scan codes of the extended keys.
enum Scan : unsigned char {
  kShiftTab = 15,
  kF1 = 59, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10,  // 59-68
  kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77,
  kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83,
  kF11 = 133, kF12 = 134,
};

// The key text of an ordinary key.
inline std::string ordinary(char c) { return std::string(1, c); }
// The key text of an extended key: character 0 and its scan code.
inline std::string extended(unsigned char scan) {
  return std::string{'\0', static_cast<char>(scan)};
}
inline bool is_extended(const std::string& key) {
  return key.size() == 2 && key[0] == '\0';
}

// The key text of a typed character: its code page 437 byte. Empty for a
// character with no code page 437 form, and for the pictures of the control
// codes the console acts on (typing the picture of 3 must not be Ctrl+C);
// the other pictures, such as § (21) and ¶ (20), are characters.
std::string typed(char32_t cp);

// The characters of a single-byte locale's bytes 0x80-0xFF (ISO 8859-1 or
// -15, say), kNoCharacter where the locale has none. The terminal builds it
// once from the locale; bytes without a character are read as UTF-8.
using HighBytes = std::array<char32_t, 128>;
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;
// The table of a locale with no single-byte characters (UTF-8, or C).
HighBytes no_high_bytes();

// Turns the bytes a terminal sends for ordinary keys into key texts, one byte
// at a time: a push parser, with the end of what is waiting passed in.
//   - CR is Enter, BS and DEL are Backspace, the other control bytes are
//     themselves (Tab 9, Esc 27, Ctrl with a letter 1-26, LF among them as
//     Ctrl+J); NUL is dropped (its key text would read as an extended key);
//   - a byte with a character in the locale's table is that character, as
//     typed() gives it; the others above 127 are UTF-8, likewise;
//   - Esc is held until the next byte shows what it starts: a whole control
//     sequence (CSI: Esc [, parameter bytes 0x30-0x3F, intermediate bytes
//     0x20-0x2F, a final byte 0x40-0x7E; or SS3: Esc O, parameter bytes, a
//     final byte; at most kLongestSequence bytes) that arrived together is a
//     key the terminal description does not know, and is dropped. A lone Esc
//     is the Esc key once nothing more is waiting, and an Esc followed by
//     anything else, or by a sequence cut short, gives its bytes as keys.
// The ordinary keys are all one character, so the keys a call completes come
// as one string, one character a key.
class KeyDecoder {
 public:
  static constexpr std::size_t kLongestSequence = 32;

  explicit KeyDecoder(const HighBytes& high = no_high_bytes()) : high_(high) {}

  // The keys `byte` completes: none when it starts or continues a character
  // or a sequence, or is dropped.
  std::string push(unsigned char byte);
  // Nothing more is waiting now: a held Esc is the Esc key, a sequence cut
  // short gives its bytes as keys. A character in progress stays.
  std::string end_of_burst();
  // A key that is no byte (one curses decoded) comes in between: as
  // end_of_burst(), and a character in progress is forgotten.
  std::string cut();

 private:
  // Where a held Esc stands: after the Esc, in a CSI's parameters or
  // intermediates, or in an SS3's parameters.
  enum class Held { kNone, kEsc, kParameters, kIntermediates, kSs3 };
  std::string ground(unsigned char byte);
  std::string release();

  HighBytes high_;
  Utf8Decoder utf8_;
  Held held_ = Held::kNone;
  std::string sequence_;  // the held bytes, from the Esc on
};

}  // namespace kit::keys
