// Key texts from the bytes of ordinary keys: control bytes, the locale's
// single-byte characters, UTF-8, and the escape sequences of keys that the
// terminal description does not know.
#include "kit/model/keys.h"

namespace kit::keys {
namespace {

// The pictures of the control codes that the console and the editors act on
// (NUL, Ctrl+C, beep, Backspace, Tab, the line ends, Esc, the cursor moves)
// would not arrive as themselves, so typing them gives nothing; the other
// pictures, such as § (21) and ¶ (20) of a Finnish keyboard, are characters.
bool acts_as_key(int c) {
  return c == 0 || c == kCtrlC || (c >= 7 && c <= 13) || c == kEsc || c >= 28;
}

bool is_parameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool is_final(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

HighBytes no_high_bytes() {
  HighBytes table;
  table.fill(kNoCharacter);
  return table;
}

std::string typed(char32_t cp) {
  const int c = from_unicode(cp);
  if (c < 0 || (c < 0x20 && acts_as_key(c))) return {};
  return ordinary(static_cast<char>(c));
}

std::string KeyDecoder::push(unsigned char byte) {
  if (held_ == Held::kNone) return ground(byte);
  Held next = Held::kNone;  // stays kNone when the byte does not continue
  bool completes = false;
  switch (held_) {
    case Held::kEsc:
      if (byte == '[') next = Held::kParameters;
      if (byte == 'O') next = Held::kSs3;
      break;
    case Held::kParameters:
      if (is_parameter(byte)) next = Held::kParameters;
      else if (is_intermediate(byte)) next = Held::kIntermediates;
      else completes = is_final(byte);
      break;
    case Held::kIntermediates:
      if (is_intermediate(byte)) next = Held::kIntermediates;
      else completes = is_final(byte);
      break;
    case Held::kSs3:
      if (is_parameter(byte)) next = Held::kSs3;
      else completes = is_final(byte);
      break;
    case Held::kNone: break;
  }
  if (completes) {  // a whole sequence of a key we do not know: dropped
    held_ = Held::kNone;
    sequence_.clear();
    return {};
  }
  // A continuing byte must leave room for the final one.
  if (next != Held::kNone && sequence_.size() + 1 < kLongestSequence) {
    held_ = next;
    sequence_ += static_cast<char>(byte);
    return {};
  }
  std::string keys = release();
  return keys + ground(byte);
}

std::string KeyDecoder::end_of_burst() { return held_ == Held::kNone ? std::string() : release(); }

std::string KeyDecoder::cut() {
  std::string keys = end_of_burst();
  utf8_.reset();
  return keys;
}

// A byte outside a held sequence.
std::string KeyDecoder::ground(unsigned char byte) {
  if (byte < 0x80) {
    utf8_.reset();  // an ASCII byte ends any character in progress
    switch (byte) {
      case 0: return {};
      // CR is Enter and stays itself, below; LF is Ctrl+J, a control key like
      // the other Ctrl+letters, never a second Enter.
      case 0x7F:
      case '\b': return ordinary(kBackspace);
      case kEsc:
        held_ = Held::kEsc;
        sequence_.assign(1, kEsc);
        return {};
      default: return ordinary(static_cast<char>(byte));
    }
  }
  if (const char32_t local = high_[byte - 0x80]; local != kNoCharacter) {
    utf8_.reset();
    return typed(local);
  }
  char32_t cp;
  if (!utf8_.push(byte, &cp)) return {};
  return typed(cp);
}

// The held bytes as the keys they are on their own: Esc, then printable
// ASCII ('[' or 'O' and parameter or intermediate bytes), each its own key
// text, so the held text is the keys.
std::string KeyDecoder::release() {
  std::string keys = std::move(sequence_);
  sequence_.clear();
  held_ = Held::kNone;
  return keys;
}

}  // namespace kit::keys
