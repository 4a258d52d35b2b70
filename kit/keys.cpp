// Key texts from the bytes of ordinary keys.
#include "kit/keys.h"

namespace kit::keys {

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
  const int c = from_unicode(cp);
  if (c < 0x20) return {};  // none, or a control code's picture
  return ordinary(static_cast<char>(c));
}

}  // namespace kit::keys
