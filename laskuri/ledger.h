// The ledger of a reference list: which of its references the bank's
// payments paid, with what, when and by whom. Pure: the list comes in as the
// list file's bytes, the payments one by one as the readers of the bank's
// files find them (laskuri/reference_payments.h, laskuri/camt054.h), and the
// lines, the unpaid list and the summary come out as texts.
//
// Matching: a Finnish reference is its digits without blanks and leading
// zeros, an RF one its letters and digits without blanks in upper case, so
// "000000000000000010003" from the bank finds "10003" of the list and
// "rf18 5390 0754 7034" finds "RF18539007547034". A payment whose id was
// counted before (the same payment in two downloads that overlap) is counted
// once. Money is whole cents in 128 bits, every sum checked.
//
// Memory: the list's bytes, one account of 40 bytes a reference and a table
// of 4-byte slots at most half full; a key is not kept but made again from
// its line when a probe needs it. What a payment leaves behind: the 16 bytes
// of its id's digest, to count it once, in one of 256 tables at most four
// fifths full; nothing more when the list holds its reference (the account
// keeps its sum, count, last date and one payer's name). A payment outside the list, or
// with no reference, is a line of the output, kept until it is written.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace laskuri {

__extension__ typedef __int128 Cents;

// An amount's text in euros: "-12.34", "0.00", "49.00".
std::string euros(Cents cents);

// A bank file refused: the message names the file's place (its record or
// line) and what is wrong; the reader that throws it has given no more.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One payment, or its correction or reversal, as a bank file gives it. The
// views live only for the call that takes it.
struct Payment {
  std::string_view reference;  // as the bank gives it; empty when it gives none
  Cents amount = 0;            // zero or above
  bool takes_off = false;      // a correction or a reversal: the amount comes off
  std::string_view date;       // booking date YYYY-MM-DD, or empty
  std::string_view payer;      // UTF-8, or empty
  // The bank's own id of this payment, unique among all its payments (the
  // reader prefixes its kind); empty when there is none to tell twice by.
  std::string_view id;
  bool reference_from_text = false;  // found as the whole of the free text
};

// Where the readers hand their payments. take() gives nullptr, or why the
// payment cannot be counted, which the reader refuses at its place.
class PaymentSink {
 public:
  virtual const char* take(const Payment& payment) = 0;

 protected:
  ~PaymentSink() = default;
};

// The key a reference is matched by (see above); empty for a text with no
// letter or digit. `key` is reused.
void plain_form(std::string_view reference, std::string& key);

// True when `text` (blanks at its ends dropped) is a valid Finnish or RF
// reference, as laskuri --check says; its key is then in `key`.
bool valid_reference(std::string_view text, std::string& key);

struct Summary {
  std::uint64_t references = 0, paid = 0, unpaid = 0, invalid = 0;
  Cents paid_sum = 0;
  std::uint64_t outside = 0;  // payments counted to references not in the list
  Cents outside_sum = 0;
  std::uint64_t without_reference = 0;  // payments with no reference at all
  Cents without_reference_sum = 0;
  std::uint64_t taken_off = 0;  // corrections and reversals
  Cents taken_off_sum = 0;
  std::uint64_t twice = 0;      // payments seen again and counted once
  std::uint64_t from_text = 0;  // references found as the whole free text
};

class Ledger final : public PaymentSink {
 public:
  // The reference list file's bytes: lines ended by CR LF or LF, blank lines
  // and blanks at the ends of a line dropped, code page 437; a character 26
  // ends the data, as it does for kirjuri.
  explicit Ledger(std::string list);

  const char* take(const Payment& payment) override;

  // Where the texts go, a block at a time (kBlock or a line more) and the
  // rest at the end: false stops the writing.
  using Flush = std::function<bool(std::string_view)>;
  static constexpr std::size_t kBlock = 64 * 1024;

  // The output lines (tab-separated, LF-ended, UTF-8): one for each
  // reference line of the list, in its order, with its status: paid (the
  // sum of its payments less its corrections is above zero), unpaid or
  // invalid; then one, unknown, for each reference paid that the list does
  // not hold, in the order first paid; then one for each payment with no
  // reference. False when a flush said so.
  bool write_lines(const Flush& flush) const;
  // The unpaid references, as they stand in the list, CR LF each.
  bool write_unpaid(const Flush& flush) const;
  Summary summary() const;

 private:
  struct Account {
    std::uint64_t sum_low = 0;  // the 128-bit sum, in two halves, so an
    std::int64_t sum_high = 0;  // account is 8-byte aligned: 40 bytes
    std::uint64_t key_at = 0;   // the line in list_, or kOutside | its key in outside_keys_
    std::uint32_t hash = 0;
    std::uint32_t count = 0;    // payments, corrections not counted
    std::uint32_t date = 0;     // the last payment's booking date as YYYYMMDD, 0 for none
    std::uint32_t payer = 0;    // 1 + its index in payers_, 0 for none
    Cents sum() const;
    void set_sum(Cents sum);
  };
  static constexpr std::uint64_t kOutside = std::uint64_t{1} << 63;
  static constexpr std::uint32_t kOutsideSlot = std::uint32_t{1} << 31;

  // The slot of a key: where its account is, or the free slot it would take.
  std::size_t probe(std::string_view key, std::uint32_t hash) const;
  const Account* lookup(std::string_view key) const;
  // The account of a key, a new outside one when the list has none.
  Account& find_or_add(std::string_view key);
  const Account& account_of(std::uint32_t slot) const;
  std::string_view key_of(const Account& account) const;
  void grow();
  // True when the id was counted before; else it is counted now.
  bool seen(std::string_view id);
  // Sets the account's payer, the name it had no longer kept.
  void set_payer(Account& account, std::string_view payer);
  // Drops the names no account holds any more.
  void compact_payers();
  const char* credit(Account& account, const Payment& payment);
  void write_line(std::string& out, std::string_view reference, std::string_view status,
                  const Account* account) const;
  std::string_view payer_of(const Account& account) const;

  std::string list_;
  std::size_t list_end_ = 0;  // the data ends here (a character 26, or the end)
  std::vector<Account> accounts_;      // the list's, one for each key
  std::vector<Account> outside_;       // references paid that the list does not hold
  std::vector<std::uint32_t> slots_;   // 0 free, else kOutsideSlot | index, or 1 + index
  std::string outside_keys_;           // their keys, each NUL-ended
  std::vector<Account> no_reference_;  // one for each payment with no reference
  std::string payer_bytes_;            // names, each NUL-ended
  std::vector<std::uint64_t> payers_;  // where each starts in payer_bytes_
  std::size_t payer_live_ = 0, payer_live_bytes_ = 0;  // the names some account holds
  // The ids counted, as their 128-bit digests (the low bit of `high` always
  // set, so that zero marks a free slot), in tables of open addressing.
  struct Digest {
    std::uint64_t low = 0, high = 0;
  };
  struct IdTable {
    std::vector<Digest> slots;
    std::size_t count = 0;
  };
  static constexpr std::size_t kIdTables = 256;
  std::vector<IdTable> id_tables_;
  std::uint64_t taken_off_ = 0, twice_ = 0, from_text_ = 0;
  Cents taken_off_sum_ = 0;
  mutable std::string key_;  // scratch
};

}  // namespace laskuri
