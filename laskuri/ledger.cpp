// The ledger: the list's references in a table of open addressing, the
// payments credited to their accounts, and the texts made from them.
#include "laskuri/ledger.h"

#include <algorithm>
#include <cstring>

#include "kit/model/cp437.h"
#include "kit/payments/reference.h"
#include "kit/payments/rf.h"
#include "laskuri/bank_text.h"
#include "laskuri/check.h"

namespace laskuri {
namespace {

constexpr char kEndOfData = 26;
constexpr std::size_t kFinnishShortest = 4;
constexpr std::size_t kFinnishLongest = 20;
constexpr std::size_t kRfLongest = 4 + kit::kRfLongestBody;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view trimmed(std::string_view text) {
  std::size_t from = 0, to = text.size();
  while (from < to && is_blank(text[from])) ++from;
  while (to > from && is_blank(text[to - 1])) --to;
  return text.substr(from, to - from);
}

std::uint32_t hash_of(std::string_view key) {
  std::uint64_t h = 0x9e3779b97f4a7c15u ^ key.size();
  for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9u;
  return static_cast<std::uint32_t>(h >> 32);
}

std::size_t table_size_for(std::size_t count) {
  std::size_t size = 16;
  while (size < 2 * count) size *= 2;
  return size;
}

// YYYY-MM-DD as YYYYMMDD, 0 for anything else.
std::uint32_t date_number(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return 0;
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < date.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (!is_digit(date[i])) return 0;
    n = n * 10 + static_cast<std::uint32_t>(date[i] - '0');
  }
  return n;
}

void put_date(std::string& out, std::uint32_t date) {
  if (date == 0) return;
  const char text[] = {static_cast<char>('0' + date / 10000000 % 10), static_cast<char>('0' + date / 1000000 % 10),
                       static_cast<char>('0' + date / 100000 % 10),   static_cast<char>('0' + date / 10000 % 10),
                       '-',
                       static_cast<char>('0' + date / 1000 % 10),     static_cast<char>('0' + date / 100 % 10),
                       '-',
                       static_cast<char>('0' + date / 10 % 10),       static_cast<char>('0' + date % 10)};
  out.append(text, sizeof text);
}

// A code page 437 text as UTF-8, every byte as its glyph: the control codes
// become their pictures, so no tab or line end of a list line splits a field.
void put_cp437(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127)
      out += c;
    else
      out += kit::utf8_of(kit::glyph(byte));
  }
}

bool add_checked(Cents& sum, Cents amount) { return !__builtin_add_overflow(sum, amount, &sum); }

std::uint64_t rotl(std::uint64_t x, int r) { return x << r | x >> (64 - r); }

std::uint64_t fmix(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdu;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53u;
  k ^= k >> 33;
  return k;
}

std::uint64_t little_endian(const char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = n; i-- > 0;) v = v << 8 | static_cast<unsigned char>(p[i]);
  return v;
}

// An id's digest (MurmurHash3, x64, 128 bits, of which the ledger keeps 96).
// Ids are the bank's own, not chosen to collide; by chance two of 10^6 ids
// share 96 bits with a probability of about 10^-17 (n^2 / 2^97), far below
// that of the disk handing back a wrong byte, so the digest stands for the
// id (and two that did share it would most likely differ in their facts:
// a refusal, not a payment lost).
struct Halves {
  std::uint64_t low, high;
};
Halves murmur3(std::string_view text, std::uint64_t seed = 0) {
  constexpr std::uint64_t c1 = 0x87c37b91114253d5u, c2 = 0x4cf5ad432745937fu;
  std::uint64_t h1 = seed, h2 = seed;
  const std::size_t blocks = text.size() / 16;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::uint64_t k1 = little_endian(text.data() + 16 * b, 8), k2 = little_endian(text.data() + 16 * b + 8, 8);
    k1 *= c1; k1 = rotl(k1, 31); k1 *= c2; h1 ^= k1;
    h1 = rotl(h1, 27); h1 += h2; h1 = h1 * 5 + 0x52dce729;
    k2 *= c2; k2 = rotl(k2, 33); k2 *= c1; h2 ^= k2;
    h2 = rotl(h2, 31); h2 += h1; h2 = h2 * 5 + 0x38495ab5;
  }
  const std::size_t rest = text.size() % 16;
  const char* tail = text.data() + 16 * blocks;
  if (rest > 8) {
    std::uint64_t k2 = little_endian(tail + 8, rest - 8);
    k2 *= c2; k2 = rotl(k2, 33); k2 *= c1; h2 ^= k2;
  }
  if (rest > 0) {
    std::uint64_t k1 = little_endian(tail, std::min<std::size_t>(rest, 8));
    k1 *= c1; k1 = rotl(k1, 31); k1 *= c2; h1 ^= k1;
  }
  h1 ^= text.size();
  h2 ^= text.size();
  h1 += h2;
  h2 += h1;
  h1 = fmix(h1);
  h2 = fmix(h2);
  h1 += h2;
  h2 += h1;
  return {h1, h2};
}

// A slot of a table of `size` for a 64-bit hash: its high bits, scaled.
std::size_t slot_of(std::uint64_t hash, std::size_t size) {
  return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * size) >> 64);
}

}  // namespace

std::string euros(Cents cents) {
  const bool negative = cents < 0;
  // The magnitude as unsigned, so that the least value has one too.
  __extension__ unsigned __int128 m = negative ? -static_cast<unsigned __int128>(cents)
                                               : static_cast<unsigned __int128>(cents);
  std::string digits;
  do {
    digits += static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m != 0 || digits.size() < 3);
  std::string out = negative ? "-" : "";
  for (std::size_t i = digits.size(); i-- > 0;) {
    out += digits[i];
    if (i == 2) out += '.';
  }
  return out;
}

namespace {

// Blanks dropped, letters in upper case, a Finnish reference's leading
// zeros dropped: the reference as the bank or the payer gave it, compact.
void compact_form(std::string_view reference, std::string& key) {
  key.resize(reference.size());
  std::size_t size = 0;
  bool any = false, digits_only = true;
  for (const char c : reference) {
    if (is_blank(c)) continue;
    const char u = upper(c);
    any = any || is_digit(u) || (u >= 'A' && u <= 'Z');
    digits_only = digits_only && is_digit(u);
    key[size++] = u;
  }
  key.resize(any ? size : 0);
  if (any && digits_only) {
    std::size_t zeros = 0;
    while (zeros + 1 < key.size() && key[zeros] == '0') ++zeros;
    key.erase(0, zeros);
  }
}

// A compact RF reference whose body is a Finnish reference (its check
// digits right, the body 4 to 20 digits with its 7-3-1 digit) becomes that
// Finnish reference without leading zeros.
void fold_rf(std::string& key) {
  if (key.size() < 4 + kFinnishShortest || key.size() > 4 + kFinnishLongest || key[0] != 'R' || key[1] != 'F') return;
  if (!std::all_of(key.begin() + 2, key.end(), is_digit) || !kit::rf_checks(key)) return;
  const std::string_view body = std::string_view(key).substr(4);
  if (kit::check_digit_of(body.substr(0, body.size() - 1)) != body.back()) return;
  std::size_t zeros = 0;
  while (zeros + 1 < body.size() && body[zeros] == '0') ++zeros;
  key.erase(0, 4 + zeros);
}

}  // namespace

void plain_form(std::string_view reference, std::string& key) {
  compact_form(reference, key);
  if (!key.empty() && key[0] == 'R') fold_rf(key);
}

bool valid_reference(std::string_view text, std::string& key) {
  text = trimmed(text);
  // The common line, a Finnish reference in plain digits, is checked here;
  // every other goes through the check that --check gives.
  if (!text.empty() && std::all_of(text.begin(), text.end(), is_digit)) {
    if (text.size() < kFinnishShortest || text.size() > kFinnishLongest) return false;
    if (kit::check_digit_of(text.substr(0, text.size() - 1)) != text.back()) return false;
  } else if (!check_reference(text).ok()) {
    return false;
  }
  plain_form(text, key);
  return true;
}

Cents Ledger::Account::sum() const {
  return static_cast<Cents>((static_cast<unsigned __int128>(static_cast<std::uint64_t>(sum_high)) << 64) | sum_low);
}

std::uint32_t Ledger::Account::payments() const {
  // A correction of part of a payment leaves the payment standing.
  if (count > 0) return static_cast<std::uint32_t>(count);
  return sum() > 0 ? 1 : 0;
}

void Ledger::Account::set_sum(Cents sum) {
  const auto u = static_cast<unsigned __int128>(sum);
  sum_low = static_cast<std::uint64_t>(u);
  sum_high = static_cast<std::int64_t>(static_cast<std::uint64_t>(u >> 64));
}

// Calls f(offset, text) for each line of the list that is not blank, its
// text without the blanks at its ends, the offset where that text starts.
template <class F>
static void each_line(std::string_view list, F f) {
  std::size_t at = 0;
  while (at < list.size()) {
    const char* nl = static_cast<const char*>(std::memchr(list.data() + at, '\n', list.size() - at));
    const std::size_t end = nl ? static_cast<std::size_t>(nl - list.data()) : list.size();
    std::string_view line = list.substr(at, end - at);
    std::size_t lead = 0;
    while (lead < line.size() && is_blank(line[lead])) ++lead;
    line = trimmed(line);
    if (!line.empty()) f(at + lead, line);
    at = end + 1;
  }
}

Ledger::Ledger(std::string list) : list_(std::move(list)) {
  list_end_ = std::min(list_.find(kEndOfData), list_.size());
  const std::string_view data(list_.data(), list_end_);
  const auto lines = static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n')) + 1;
  accounts_.reserve(lines);
  slots_.assign(table_size_for(lines), 0);
  std::string key;
  each_line(data, [&](std::size_t offset, std::string_view text) {
    if (!valid_reference(text, key)) return;
    const std::uint32_t hash = hash_of(key);
    const std::size_t i = probe(key, hash);
    if (slots_[i] != 0) return;  // the list holds it twice: one account
    Account a;
    a.key_at = offset;
    a.hash = hash;
    accounts_.push_back(a);
    slots_[i] = static_cast<std::uint32_t>(accounts_.size());
  });
}

std::string_view Ledger::key_of(const Account& account) const {
  if (account.key_at & kOutside) return outside_keys_.c_str() + (account.key_at & ~kOutside);
  const std::string_view rest = std::string_view(list_).substr(account.key_at, list_end_ - account.key_at);
  const std::string_view line = trimmed(rest.substr(0, rest.find('\n')));
  // The common line is its own key: no blank, no small letter, not digits
  // with a leading zero, and not an RF reference (which may fold). The line
  // was found valid when the account was made.
  bool plain = !line.empty() && line[0] != 'R', digits = true;
  for (const char c : line) {
    plain = plain && !is_blank(c) && !(c >= 'a' && c <= 'z');
    digits = digits && is_digit(c);
  }
  if (plain && !(digits && line[0] == '0')) return line;
  valid_reference(line, key_);
  return key_;
}

std::string_view Ledger::shown_of(const Account& account) const {
  const char* key = outside_keys_.c_str() + (account.key_at & ~kOutside);
  return key + std::strlen(key) + 1;
}

std::size_t Ledger::probe(std::string_view key, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    const Account& a = account_of(slots_[i]);
    if (a.hash == hash && key_of(a) == key) break;
  }
  return i;
}

const Ledger::Account* Ledger::lookup(std::string_view key) const {
  const std::uint32_t slot = slots_[probe(key, hash_of(key))];
  return slot == 0 ? nullptr : &account_of(slot);
}

Ledger::Account* Ledger::listed(std::string_view key) {
  const std::uint32_t slot = slots_[probe(key, hash_of(key))];
  return slot == 0 || (slot & kOutsideSlot) ? nullptr : &accounts_[slot - 1];
}

Ledger::Account& Ledger::find_or_add(std::string_view key, std::string_view shown) {
  const std::uint32_t hash = hash_of(key);
  const std::size_t i = probe(key, hash);
  if (slots_[i] != 0) return const_cast<Account&>(account_of(slots_[i]));
  Account a;
  a.key_at = kOutside | outside_keys_.size();
  a.hash = hash;
  outside_keys_.append(key);
  outside_keys_ += '\0';
  std::string compact;
  compact_form(shown, compact);
  outside_keys_.append(compact);
  outside_keys_ += '\0';
  outside_.push_back(a);
  slots_[i] = kOutsideSlot | static_cast<std::uint32_t>(outside_.size() - 1);
  if (2 * (accounts_.size() + outside_.size()) > slots_.size()) grow();
  return outside_.back();
}

const Ledger::Account& Ledger::account_of(std::uint32_t slot) const {
  return slot & kOutsideSlot ? outside_[slot & ~kOutsideSlot] : accounts_[slot - 1];
}

void Ledger::grow() {
  std::vector<std::uint32_t> slots(slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (const std::uint32_t slot : slots_) {
    if (slot == 0) continue;
    std::size_t i = account_of(slot).hash & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = slot;
  }
  slots_.swap(slots);
}

void Ledger::begin_file(std::string shown_name, std::string_view place_word) {
  files_.push_back({std::move(shown_name), std::string(place_word)});
}

Ledger::Account* Ledger::named_in(std::string_view message) {
  // The message as runs of digits and runs of letters (every other byte
  // parts them), each with what stands before it: nothing, blanks alone, or
  // something else.
  enum Gap : unsigned char { kNone, kBlanks, kOther };
  struct Run {
    std::size_t from, size;
    bool digits;
    Gap gap;
  };
  std::vector<Run> runs;
  Gap gap = kOther;
  for (std::size_t at = 0; at < message.size();) {
    const char c = message[at];
    if (!is_digit(c) && !is_letter(c)) {
      gap = (c == ' ' || c == '\t') && gap != kOther ? kBlanks : kOther;
      ++at;
      continue;
    }
    const bool digits = is_digit(c);
    std::size_t end = at;
    while (end < message.size() && (digits ? is_digit(message[end]) : is_letter(message[end]))) ++end;
    runs.push_back({at, end - at, digits, gap});
    gap = kNone;
    at = end;
  }
  // Every reference the runs could hold is looked up: digits joined across
  // blanks ("11 659", "000...011659"), and RF with its check digits and the
  // letters and digits after them ("RF52 1155 2"). Exactly one account of
  // the list must be named.
  Account* found = nullptr;
  bool two = false;
  std::string text, key;
  const auto look = [&] {
    plain_form(text, key);
    Account* a = listed(key);
    if (a && found && a != found) two = true;
    if (a) found = a;
  };
  for (std::size_t i = 0; i < runs.size() && !two; ++i) {
    const Run& r = runs[i];
    text.clear();
    if (r.digits) {
      for (std::size_t j = i; j < runs.size() && !two; ++j) {
        if (j > i && (!runs[j].digits || runs[j].gap != kBlanks)) break;
        text.append(message.substr(runs[j].from, runs[j].size));
        if (text.size() > kFinnishLongest) break;
        if (text.size() >= kFinnishShortest) look();
      }
    } else if (r.size == 2 && upper(message[r.from]) == 'R' && upper(message[r.from + 1]) == 'F' &&
               i + 1 < runs.size() && runs[i + 1].digits && runs[i + 1].gap != kOther) {
      text = "RF";
      for (std::size_t j = i + 1; j < runs.size() && !two; ++j) {
        if (runs[j].gap == kOther) break;
        text.append(message.substr(runs[j].from, runs[j].size));
        if (text.size() > kRfLongest) break;
        if (text.size() > 4) look();
      }
    }
  }
  return two ? nullptr : found;
}

Ledger::Seen Ledger::seen(const Payment& payment, std::string_view key, std::uint64_t& earlier) {
  // A correction is digested apart: it is never the payment it takes back.
  const Halves h = murmur3(payment.id, payment.takes_off ? 1 : 0);
  // The facts: the reference's key, then the amount's halves and the two
  // dates (the readers give days of the calendar, or none) mixed in, each
  // step a bijection of 64 bits.
  const auto amount = static_cast<unsigned __int128>(payment.amount);
  std::uint64_t facts = murmur3(key).low;
  facts = fmix(facts ^ static_cast<std::uint64_t>(amount));
  facts = fmix(facts ^ static_cast<std::uint64_t>(amount >> 64));
  facts = fmix(facts ^ (std::uint64_t{date_number(payment.date)} << 32 | date_number(payment.other_date)));
  const IdSlot d{h.low, static_cast<std::uint32_t>(h.high >> 32) | 1, static_cast<std::uint32_t>(facts >> 32), 0};
  // One of kIdTables tables by the digest's top bits, each grown by half
  // when four fifths full: an id takes 30 to 45 bytes of table, and a
  // growth holds two copies of one small table only, not of all.
  if (id_tables_.empty()) id_tables_.resize(kIdTables);
  IdTable& t = id_tables_[d.high >> 24];
  if (5 * (t.count + 1) > 4 * t.slots.size()) {
    std::vector<IdSlot> slots(std::max<std::size_t>(8, t.slots.size() + t.slots.size() / 2));
    for (const IdSlot& old : t.slots) {
      if (old.high == 0) continue;
      std::size_t i = slot_of(old.low, slots.size());
      while (slots[i].high != 0) i = i + 1 == slots.size() ? 0 : i + 1;
      slots[i] = old;
    }
    t.slots.swap(slots);
  }
  std::size_t i = slot_of(d.low, t.slots.size());
  for (; t.slots[i].high != 0; i = i + 1 == t.slots.size() ? 0 : i + 1) {
    const IdSlot& s = t.slots[i];
    if (s.low != d.low || s.high != d.high) continue;
    if (s.facts == d.facts) return Seen::kAgain;
    earlier = s.place;
    return Seen::kOther;
  }
  t.slots[i] = d;
  // Where it was given: the file begun last and the reader's place, when
  // both fit their bits (a file of 10^12 records is never met).
  const std::uint64_t file = files_.size();
  if (file != 0 && file < (std::uint64_t{1} << (64 - kPlaceBits)) && payment.place != 0 &&
      payment.place < (std::uint64_t{1} << kPlaceBits))
    t.slots[i].place = file << kPlaceBits | payment.place;
  ++t.count;
  return Seen::kFirst;
}

std::string Ledger::place_text(std::uint64_t place) const {
  if (place == 0) return "an earlier payment";
  const File& f = files_[(place >> kPlaceBits) - 1];
  return f.place_word + " " + std::to_string(place & ((std::uint64_t{1} << kPlaceBits) - 1)) + " of " + f.name;
}

const char* Ledger::take(const Payment& payment) {
  std::string& key = payment_key_;
  plain_form(payment.reference, key);
  std::string_view given = payment.reference;
  Account* account = nullptr;
  bool from_text = false;
  if (key.empty() && !payment.message.empty()) {
    if (valid_reference(payment.message, key)) {  // the message is a reference and nothing more
      from_text = true;
      given = payment.message;
    } else if ((account = named_in(payment.message))) {
      from_text = true;
      key.assign(key_of(*account));
    }
  }
  if (!payment.id.empty()) {
    std::uint64_t earlier = 0;
    switch (seen(payment, key, earlier)) {
      case Seen::kFirst: break;
      case Seen::kAgain: ++twice_; return nullptr;
      case Seen::kOther:
        why_ = shown_text(payment.id_shown.empty() ? payment.id : payment.id_shown).substr(0, 200);
        why_ += " was given before, by " + place_text(earlier) +
                ", to a payment of another reference, amount or date: the files cannot be trusted";
        return why_.c_str();
    }
  }
  if (!account) {
    if (key.empty()) {
      no_reference_.emplace_back();
      account = &no_reference_.back();
    } else {
      account = &find_or_add(key, given);
    }
  }
  if (const char* why = credit(*account, payment)) return why;
  if (payment.takes_off) {
    ++taken_off_;
    if (!add_checked(taken_off_sum_, payment.amount)) return "the sum of the corrections is too large";
  }
  if (from_text) ++from_text_;
  return nullptr;
}

const char* Ledger::credit(Account& account, const Payment& payment) {
  Cents sum = account.sum();
  if (!add_checked(sum, payment.takes_off ? -payment.amount : payment.amount))
    return "the sum of the payments of one reference is too large";
  account.set_sum(sum);
  // A correction takes back one payment, whichever file comes first.
  if (payment.takes_off) {
    if (account.count == INT32_MIN) return "more than 2147483647 corrections to one reference";
    --account.count;
    return nullptr;
  }
  if (account.count == INT32_MAX) return "more than 2147483647 payments to one reference";
  ++account.count;
  const std::uint32_t date = date_number(payment.date);
  if (date < account.date) return nullptr;  // an earlier payment read later
  account.date = date;
  if (payer_of(account) != payment.payer) set_payer(account, payment.payer);
  return nullptr;
}

void Ledger::set_payer(Account& account, std::string_view payer) {
  if (account.payer != 0) {
    payer_live_bytes_ -= payer_of(account).size() + 1;
    --payer_live_;
  }
  account.payer = 0;
  if (payer.empty()) return;
  // The names replaced are dropped once they are as many bytes as those
  // kept: the names take at most twice the bytes of one for each account.
  if (payer_bytes_.size() > 2 * payer_live_bytes_ + kBlock || payers_.size() > 2 * payer_live_ + kBlock / 8)
    compact_payers();
  payers_.push_back(payer_bytes_.size());
  payer_bytes_.append(payer);
  payer_bytes_ += '\0';
  payer_live_bytes_ += payer.size() + 1;
  ++payer_live_;
  account.payer = static_cast<std::uint32_t>(payers_.size());
}

void Ledger::compact_payers() {
  std::string bytes;
  bytes.reserve(payer_live_bytes_ + payer_live_bytes_ / 2);
  std::vector<std::uint64_t> starts;
  for (std::vector<Account>* accounts : {&accounts_, &outside_, &no_reference_}) {
    for (Account& a : *accounts) {
      if (a.payer == 0) continue;
      const std::string_view name = payer_of(a);
      starts.push_back(bytes.size());
      bytes.append(name);
      bytes += '\0';
      a.payer = static_cast<std::uint32_t>(starts.size());
    }
  }
  payer_bytes_.swap(bytes);
  payers_.swap(starts);
}

std::string_view Ledger::payer_of(const Account& account) const {
  if (account.payer == 0) return {};
  return payer_bytes_.c_str() + payers_[account.payer - 1];
}

void Ledger::write_line(std::string& out, std::string_view reference, std::string_view status,
                        const Account* account) const {
  out.append(reference);
  out += '\t';
  out.append(status);
  out += '\t';
  if (!account) {
    out += "0.00\t0\t\t\n";
    return;
  }
  out += euros(account->sum());
  out += '\t';
  out += std::to_string(account->payments());
  out += '\t';
  put_date(out, account->date);
  out += '\t';
  out.append(payer_of(*account));
  out += '\n';
}

bool Ledger::write_lines(const Flush& flush) const {
  std::string out, key, shown;
  bool going = true;
  const auto full = [&] {
    if (out.size() < kBlock) return;
    going = flush(out);
    out.clear();
  };
  each_line(std::string_view(list_.data(), list_end_), [&](std::size_t, std::string_view text) {
    if (!going) return;
    shown.clear();
    put_cp437(shown, text);
    if (!valid_reference(text, key)) {
      write_line(out, shown, "invalid", nullptr);
    } else {
      const Account* a = lookup(key);
      write_line(out, shown, a && a->sum() > 0 ? "paid" : "unpaid", a && a->sum() > 0 ? a : nullptr);
    }
    full();
  });
  for (const Account& a : outside_) {
    if (!going) break;
    shown_text(shown_of(a), shown);
    write_line(out, shown, "unknown", &a);
    full();
  }
  for (const Account& a : no_reference_) {
    if (!going) break;
    write_line(out, "", "unknown", &a);
    full();
  }
  return going && (out.empty() || flush(out));
}

bool Ledger::write_unpaid(const Flush& flush) const {
  std::string out, key;
  bool going = true;
  each_line(std::string_view(list_.data(), list_end_), [&](std::size_t, std::string_view text) {
    if (!going || !valid_reference(text, key)) return;
    const Account* a = lookup(key);
    if (a && a->sum() > 0) return;
    out.append(text);
    out += "\r\n";
    if (out.size() >= kBlock) {
      going = flush(out);
      out.clear();
    }
  });
  return going && (out.empty() || flush(out));
}

Summary Ledger::summary() const {
  Summary s;
  std::string key;
  each_line(std::string_view(list_.data(), list_end_), [&](std::size_t, std::string_view text) {
    ++s.references;
    if (!valid_reference(text, key)) {
      ++s.invalid;
      return;
    }
    const Account* a = lookup(key);
    if (a && a->sum() > 0)
      ++s.paid;
    else
      ++s.unpaid;
  });
  // The money, once for each reference however often the list holds it.
  for (const Account& a : accounts_)
    if (a.sum() > 0) s.paid_sum += a.sum();
  for (const Account& a : outside_) {
    s.outside += a.payments();
    s.outside_sum += a.sum();
  }
  for (const Account& a : no_reference_) {
    s.without_reference += a.payments();
    s.without_reference_sum += a.sum();
  }
  s.taken_off = taken_off_;
  s.taken_off_sum = taken_off_sum_;
  s.twice = twice_;
  s.from_text = from_text_;
  return s;
}

}  // namespace laskuri
