// The decoding of typed bytes into key texts, over any byte stream.
//
// The terminal hands the decoder whatever bytes each read brings, so a
// character can arrive split over two reads, be cut off by a key that curses
// decoded itself (a cut), and an escape sequence can arrive whole or in
// pieces (the end of a burst: nothing more was waiting). The stream is
// pushed one byte at a time, and after every byte and every end of a burst
// the keys so far must be exactly those of what is decided so far: a split
// at any point gives the same keys as the whole stream, none held back and
// none lost. The keys are computed here independently, over the whole prefix
// at once:
//   - CR and LF are Enter, BS and DEL Backspace, NUL nothing, other ASCII
//     bytes themselves;
//   - a byte with a character in the locale's table is that character's code
//     page 437 byte (nothing when it has none or that byte is below 32);
//   - a UTF-8 sequence of bytes without a locale character becomes its code
//     page 437 byte, likewise;
//   - a malformed sequence (a stray continuation byte, F8 to FF, overlong,
//     a surrogate, beyond U+10FFFF) is dropped; a sequence cut short by a
//     byte that cannot continue it, or by a cut, is dropped and that byte
//     starts afresh;
//   - Esc starts a CSI (Esc [, parameters 30-3F, intermediates 20-2F, a final
//     40-7E) or an SS3 (Esc O, parameters, a final) of at most 32 bytes: when
//     it lies whole between two boundaries (a cut or the end of a burst) it
//     is dropped; when it does not, the Esc is the Esc key and the bytes
//     behind it are read as they are; while it may still be completed, it is
//     undecided and gives nothing yet.
//
// The first input byte chooses the cuts: before every byte whose index is a
// multiple of it (none for 0); the second the ends of bursts: after every
// byte whose index + 1 is a multiple of it; the third the locale: none
// (UTF-8), ISO 8859-1, or one with holes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "kit/model/cp437.h"
#include "kit/model/keys.h"

namespace {

using fuzz::require;
using kit::keys::HighBytes;
using kit::keys::kNoCharacter;

constexpr unsigned char kEsc = 0x1B;
constexpr std::size_t kLongest = 32;

HighBytes locale(unsigned choice) {
  HighBytes table;
  for (int b = 0x80; b <= 0xFF; ++b) {
    char32_t cp = kNoCharacter;
    if (choice == 1) cp = static_cast<char32_t>(b);
    if (choice == 2 && b % 3 != 0) cp = b == 0xA4 ? U'€' : b == 0xBD ? U'œ' : static_cast<char32_t>(b);
    table[b - 0x80] = cp;
  }
  return table;
}

struct Stream {
  std::vector<unsigned char> bytes;
  unsigned cut_stride, burst_stride;
  HighBytes table;

  bool cut_before(std::size_t i) const { return cut_stride != 0 && i % cut_stride == 0; }
  bool burst_after(std::size_t i) const { return burst_stride != 0 && (i + 1) % burst_stride == 0; }
  bool local(unsigned char b) const { return b >= 0x80 && table[b - 0x80] != kNoCharacter; }
};

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }
bool in(unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; }

std::string ascii_key(unsigned char b) {
  switch (b) {
    case 0: return {};
    case '\r': return std::string(1, 13);  // LF (Ctrl+J) is itself, below
    case '\b':
    case 0x7F: return std::string(1, 8);
    default: return std::string(1, static_cast<char>(b));
  }
}

// The key of a typed character, or nothing.
std::string key_of_character(char32_t cp) {
  const int c = kit::from_unicode(cp);
  // Pictures of the codes the console acts on are dropped; the others
  // (such as § and ¶) arrive as their code page 437 bytes.
  const bool acted = c == 3 || (c >= 7 && c <= 13) || c == 27 || (c >= 28 && c < 0x20);
  if (c <= 0 || acted) return {};
  require(kit::glyph(static_cast<unsigned char>(c)) == cp,
          "a character's code page 437 byte shows that character");
  return std::string(1, static_cast<char>(c));
}

enum class Match { kWhole, kNot, kUndecided };

// What the Esc at `i` starts, with the bytes up to `end` (the next boundary,
// or the end of the prefix when `bounded` is false); *length is the length
// of a whole sequence.
Match escape_at(const Stream& s, std::size_t i, std::size_t end, bool bounded, std::size_t* length) {
  const std::size_t n = end - i;
  const unsigned char* b = s.bytes.data() + i;
  if (n == 1) return bounded ? Match::kNot : Match::kUndecided;
  if (b[1] != '[' && b[1] != 'O') return Match::kNot;
  std::size_t j = 2;
  while (j < n && in(b[j], 0x30, 0x3F)) ++j;
  if (b[1] == '[')
    while (j < n && in(b[j], 0x20, 0x2F)) ++j;
  if (j >= kLongest) return Match::kNot;  // no room left for the final byte
  if (j == n) return bounded ? Match::kNot : Match::kUndecided;
  if (!in(b[j], 0x40, 0x7E)) return Match::kNot;
  *length = j + 1;
  return Match::kWhole;
}

// The keys of the decided bytes of bytes[0, n); `ended` when the burst has
// ended after the last of them.
std::string keys_of(const Stream& s, std::size_t n, bool ended) {
  const auto boundary = [&](std::size_t j) {  // between bytes j - 1 and j
    if (j == n) return ended;
    return s.cut_before(j) || s.burst_after(j - 1);
  };
  std::string keys;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = s.bytes[i];
    if (lead == kEsc) {
      std::size_t end = i + 1;
      while (end < n && !boundary(end)) ++end;
      std::size_t length = 0;
      const Match m = escape_at(s, i, end, end < n || ended, &length);
      if (m == Match::kUndecided) break;
      if (m == Match::kWhole) {
        i += length;
        continue;
      }
      keys += static_cast<char>(kEsc);
      ++i;
      continue;
    }
    if (lead < 0x80) {
      keys += ascii_key(lead);
      ++i;
      continue;
    }
    if (s.local(lead)) {
      keys += key_of_character(s.table[lead - 0x80]);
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
    while (j < i + length && j < n && continuation(s.bytes[j]) && !s.local(s.bytes[j]) &&
           !s.cut_before(j))
      ++j;
    if (j < i + length) {  // cut short, or not complete yet
      i = j;
      continue;
    }
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t k = i + 1; k < i + length; ++k) cp = (cp << 6) | (s.bytes[k] & 0x3F);
    i += length;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    keys += key_of_character(cp);
  }
  return keys;
}

void take(std::string* keys, const std::string& more, const Stream& s, std::size_t n) {
  for (char key : more)
    require(key != '\0', "a typed key is never NUL", fuzz::text_of(s.bytes.data(), n));
  *keys += more;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const Stream s{std::vector<unsigned char>(data + 3, data + size), data[0], data[1],
                 locale(data[2] % 3u)};

  kit::keys::KeyDecoder decoder(s.table);
  std::string keys;
  for (std::size_t i = 0; i < s.bytes.size(); ++i) {
    if (s.cut_before(i)) take(&keys, decoder.cut(), s, i);
    take(&keys, decoder.push(s.bytes[i]), s, i + 1);
    require(keys == keys_of(s, i + 1, false),
            "the keys so far are those of what is decided so far",
            fuzz::text_of(s.bytes.data(), i + 1));
    if (!s.burst_after(i)) continue;
    take(&keys, decoder.end_of_burst(), s, i + 1);
    require(keys == keys_of(s, i + 1, true),
            "at the end of a burst every Esc is decided",
            fuzz::text_of(s.bytes.data(), i + 1));
  }
  return 0;
}
