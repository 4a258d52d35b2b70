// The decoding of typed bytes into key texts, over any byte stream.
//
// The terminal hands the decoder whatever bytes each read brings, so a
// character can arrive split over two reads, or be cut off by a key that
// curses decoded itself (a reset). The stream is pushed one byte at a time,
// and after every byte the key texts so far must be exactly those of the
// complete characters so far: a split at any point gives the same keys as
// the whole stream, none held back and none lost. The keys are computed here
// independently, over the whole prefix at once:
//   - CR and LF are Enter, BS and DEL Backspace, NUL nothing, other ASCII
//     bytes themselves;
//   - a UTF-8 sequence becomes its code page 437 byte, or nothing when it has
//     none or that byte is below 32;
//   - a malformed sequence (a stray continuation byte, F8 to FF, overlong,
//     a surrogate, beyond U+10FFFF) is dropped; a sequence cut short by a
//     byte that cannot continue it, or by a reset, is dropped and that byte
//     starts afresh.
//
// The first input byte chooses the resets: before every byte whose index is
// a multiple of it (none for 0).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "kit/cp437.h"
#include "kit/keys.h"

namespace {

using fuzz::require;

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

std::string ascii_key(unsigned char b) {
  switch (b) {
    case 0: return {};
    case '\n':
    case '\r': return std::string(1, 13);
    case '\b':
    case 0x7F: return std::string(1, 8);
    default: return std::string(1, static_cast<char>(b));
  }
}

// The keys of the complete characters in bytes[0, n).
std::vector<std::string> keys_of(const std::vector<unsigned char>& bytes, std::size_t n,
                                 unsigned stride) {
  const auto reset_before = [stride](std::size_t i) { return stride != 0 && i % stride == 0; };
  std::vector<std::string> keys;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      const std::string key = ascii_key(lead);
      if (!key.empty()) keys.push_back(key);
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t least = 0;
    if (lead >= 0xC0 && lead <= 0xDF) length = 2, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF7) length = 4, least = 0x10000;
    if (length == 0) {  // a stray continuation byte, or F8 to FF
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < i + length && j < n && continuation(bytes[j]) && !reset_before(j)) ++j;
    if (j < i + length) {  // cut short, or not complete yet
      i = j;
      continue;
    }
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t k = i + 1; k < i + length; ++k) cp = (cp << 6) | (bytes[k] & 0x3F);
    i += length;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    const int c = kit::from_unicode(cp);
    // Pictures of the codes the console acts on are dropped; the others
    // (such as § and ¶) arrive as their code page 437 bytes.
    const bool acted = c == 3 || (c >= 7 && c <= 13) || c == 27 || (c >= 28 && c < 0x20);
    if (c > 0 && !acted) {
      require(kit::glyph(static_cast<unsigned char>(c)) == cp,
              "a character's code page 437 byte shows that character");
      keys.push_back(std::string(1, static_cast<char>(c)));
    }
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned stride = data[0];
  const std::vector<unsigned char> bytes(data + 1, data + size);

  kit::keys::ByteDecoder decoder;
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (stride != 0 && i % stride == 0) decoder.reset();
    const std::string key = decoder.push(bytes[i]);
    if (!key.empty()) {
      require(key.size() == 1 && key[0] != '\0', "a typed key is one character, never NUL",
              fuzz::text_of(bytes.data(), i + 1));
      keys.push_back(key);
    }
    require(keys == keys_of(bytes, i + 1, stride),
            "the keys so far are those of the complete characters so far",
            fuzz::text_of(bytes.data(), i + 1));
  }
  return 0;
}
