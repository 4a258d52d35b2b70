// Key texts: what "read a key without waiting" gives. Empty when no key is
// waiting; one character for an ordinary key (Enter 13, Esc 27, Backspace 8,
// Tab 9, Ctrl with a letter 1-26); character 0 and the PC scan code for an
// extended key.
#pragma once

#include <string>

#include "kit/cp437.h"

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

// Turns the bytes a terminal sends for ordinary keys into key texts, one byte
// at a time: CR and LF are Enter, BS and DEL are Backspace, the other control
// bytes are themselves (Tab 9, Esc 27, Ctrl with a letter 1-26), and UTF-8
// characters become what typed() gives. The NUL byte is dropped (its key text
// would read as an extended key).
class ByteDecoder {
 public:
  // The key text `byte` completes, or empty when it starts or continues a
  // character, or is dropped.
  std::string push(unsigned char byte);
  // Forget a character in progress (a key that is no byte came in between).
  void reset() { utf8_.reset(); }

 private:
  Utf8Decoder utf8_;
};

}  // namespace kit::keys
