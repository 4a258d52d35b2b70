// Key texts from the bytes of ordinary keys.
#include "kit/keys.h"

namespace kit::keys {
namespace {

// The pictures of the control codes that the console and the editors act on
// (NUL, Ctrl+C, beep, Backspace, Tab, the line ends, Esc, the cursor moves)
// would not arrive as themselves, so typing them gives nothing; the other
// pictures, such as § (21) and ¶ (20) of a Finnish keyboard, are characters.
bool acts_as_key(int c) {
  return c == 0 || c == kCtrlC || (c >= 7 && c <= 13) || c == kEsc || c >= 28;
}

}  // namespace

std::string ByteDecoder::push(unsigned char byte) {
  if (byte < 0x80) {
    utf8_.reset();  // an ASCII byte ends any character in progress
    switch (byte) {
      case 0: return {};
      case '\n':
      case '\r': return ordinary(kEnter);
      case 0x7F:
      case '\b': return ordinary(kBackspace);
      default: return ordinary(static_cast<char>(byte));
    }
  }
  char32_t cp;
  if (!utf8_.push(byte, &cp)) return {};
  return typed(cp);
}

std::string typed(char32_t cp) {
  const int c = from_unicode(cp);
  if (c < 0 || (c < 0x20 && acts_as_key(c))) return {};
  return ordinary(static_cast<char>(c));
}

}  // namespace kit::keys
