// The ledger: the list's references in a table of open addressing, the
// payments credited to their accounts, and the texts made from them.
#include "laskuri/ledger.h"

#include <algorithm>
#include <cstring>

#include "kit/model/cp437.h"
#include "kit/payments/reference.h"
#include "laskuri/check.h"

namespace laskuri {
namespace {

constexpr char kEndOfData = 26;
constexpr std::size_t kFinnishShortest = 4;
constexpr std::size_t kFinnishLongest = 20;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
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

// An id's 128-bit digest (MurmurHash3, x64, 128 bits, seed 0). Ids are the
// bank's own, not chosen to collide; by chance two of 10^6 ids share a
// digest with a probability of about 10^-27 (n^2 / 2^128), far below that of
// the disk handing back a wrong byte, so the digest stands for the id.
struct Halves {
  std::uint64_t low, high;
};
Halves murmur3(std::string_view text) {
  constexpr std::uint64_t c1 = 0x87c37b91114253d5u, c2 = 0x4cf5ad432745937fu;
  std::uint64_t h1 = 0, h2 = 0;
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

void plain_form(std::string_view reference, std::string& key) {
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
  // The common line is its own key: no blank, no small letter, and not
  // digits with a leading zero. The line was found valid when the account
  // was made.
  bool plain = !line.empty(), digits = true;
  for (const char c : line) {
    plain = plain && !is_blank(c) && !(c >= 'a' && c <= 'z');
    digits = digits && is_digit(c);
  }
  if (plain && !(digits && line[0] == '0')) return line;
  valid_reference(line, key_);
  return key_;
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

Ledger::Account& Ledger::find_or_add(std::string_view key) {
  const std::uint32_t hash = hash_of(key);
  const std::size_t i = probe(key, hash);
  if (slots_[i] != 0) return const_cast<Account&>(account_of(slots_[i]));
  Account a;
  a.key_at = kOutside | outside_keys_.size();
  a.hash = hash;
  outside_keys_.append(key);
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

bool Ledger::seen(std::string_view id) {
  const Halves h = murmur3(id);
  const Digest d{h.low, h.high | 1};
  // One of kIdTables tables by the digest's top bits, each grown by half
  // when four fifths full: an id takes 20 to 30 bytes of table, and a
  // growth holds two copies of one small table only, not of all.
  if (id_tables_.empty()) id_tables_.resize(kIdTables);
  IdTable& t = id_tables_[d.high >> 56];
  if (5 * (t.count + 1) > 4 * t.slots.size()) {
    std::vector<Digest> slots(std::max<std::size_t>(8, t.slots.size() + t.slots.size() / 2));
    for (const Digest& old : t.slots) {
      if (old.high == 0) continue;
      std::size_t i = slot_of(old.low, slots.size());
      while (slots[i].high != 0) i = i + 1 == slots.size() ? 0 : i + 1;
      slots[i] = old;
    }
    t.slots.swap(slots);
  }
  std::size_t i = slot_of(d.low, t.slots.size());
  for (; t.slots[i].high != 0; i = i + 1 == t.slots.size() ? 0 : i + 1)
    if (t.slots[i].low == d.low && t.slots[i].high == d.high) return true;
  t.slots[i] = d;
  ++t.count;
  return false;
}

const char* Ledger::take(const Payment& payment) {
  if (!payment.id.empty() && seen(payment.id)) {
    ++twice_;
    return nullptr;
  }
  plain_form(payment.reference, key_);
  Account* account = nullptr;
  if (key_.empty()) {
    no_reference_.emplace_back();
    account = &no_reference_.back();
  } else {
    const std::string key = key_;  // key_of() reuses key_
    account = &find_or_add(key);
  }
  if (const char* why = credit(*account, payment)) return why;
  if (payment.takes_off) {
    ++taken_off_;
    if (!add_checked(taken_off_sum_, payment.amount)) return "the sum of the corrections is too large";
  }
  if (payment.reference_from_text) ++from_text_;
  return nullptr;
}

const char* Ledger::credit(Account& account, const Payment& payment) {
  Cents sum = account.sum();
  if (!add_checked(sum, payment.takes_off ? -payment.amount : payment.amount))
    return "the sum of the payments of one reference is too large";
  account.set_sum(sum);
  if (payment.takes_off) return nullptr;
  if (account.count == UINT32_MAX) return "more than 4294967295 payments to one reference";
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
  out += std::to_string(account->count);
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
    write_line(out, key_of(a), "unknown", &a);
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
    s.outside += a.count;
    s.outside_sum += a.sum();
  }
  for (const Account& a : no_reference_) {
    s.without_reference += a.count;
    s.without_reference_sum += a.sum();
  }
  s.taken_off = taken_off_;
  s.taken_off_sum = taken_off_sum_;
  s.twice = twice_;
  s.from_text = from_text_;
  return s;
}

}  // namespace laskuri
