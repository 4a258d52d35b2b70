// The ledger of a reference list: which of its references the bank's
// payments paid, with what, when and by whom. Pure: the list comes in as the
// list file's bytes, the payments one by one as the readers of the bank's
// files find them (laskuri/reference_payments.h, laskuri/camt054.h), and the
// lines, the unpaid list and the summary come out as texts.
//
// Matching: a Finnish reference is its digits without blanks and leading
// zeros, an RF one its letters and digits without blanks in upper case, so
// "000000000000000010003" from the bank finds "10003" of the list and
// "rf18 5390 0754 7034" finds "RF18539007547034". An RF reference whose body
// is a Finnish reference (what laskuri --rf makes: RF5211552 of 11552) is
// that Finnish reference: either form pays a list line of either form.
//
// A payment with no reference of its own is matched by its message, the
// free text the payer wrote: a message that is a reference and nothing more
// is that reference; else a message in which exactly one reference of the
// list stands (among words, after a colon, zero-filled, grouped by blanks as
// "11 659" or "RF52 1155 2") pays it. A message naming two of the list's
// references, or none, is nobody's payment.
//
// A payment whose id was counted before (the same payment in two downloads
// that overlap) is counted once when it is the same payment: the same
// reference, amount and dates. The same id with other facts is a file that
// cannot be trusted, and take() refuses it, naming the record that gave the
// id first. A correction is never the payment it takes back, whatever ids
// the bank gives them. Money is whole cents in 128 bits, every sum checked.
//
// Memory: the list's bytes, one account of 40 bytes a reference and a table
// of 4-byte slots at most half full; a key is not kept but made again from
// its line when a probe needs it. What a payment leaves behind: 24 bytes for
// its id (the id's digest, the digest of its facts and where it was given),
// to count it once, in one of 256 tables at most four fifths full; nothing
// more when the list holds its reference (the account keeps its sum, count,
// last date and one payer's name). A payment outside the list, or with no
// reference, is a line of the output, kept until it is written.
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
  // The payer's free text, looked at only when there is no reference.
  std::string_view message;
  Cents amount = 0;            // zero or above
  bool takes_off = false;      // a correction or a reversal: the amount comes off
  std::string_view date;       // booking date YYYY-MM-DD, or empty
  std::string_view other_date;  // the payment or value date YYYY-MM-DD, or empty
  std::string_view payer;      // UTF-8 fit to show (laskuri/bank_text.h), or empty
  // The bank's own id of this payment, unique among all its payments (the
  // reader prefixes its kind); empty when there is none to tell twice by.
  std::string_view id;
  std::string_view id_shown;  // the id as a refusal names it: "archive id 2612..."
  std::uint64_t place = 0;    // its record or line in the file, from 1
};

// Where the readers hand their payments. take() gives nullptr, or why the
// payment cannot be counted, which the reader refuses at its place.
class PaymentSink {
 public:
  virtual const char* take(const Payment& payment) = 0;

 protected:
  ~PaymentSink() = default;
};

// The key a reference is matched by (see above): an RF reference whose body
// is a Finnish reference gives that reference's key; empty for a text with
// no letter or digit. `key` is reused.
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
  std::uint64_t from_text = 0;  // references found in the message
};

class Ledger final : public PaymentSink {
 public:
  // The reference list file's bytes: lines ended by CR LF or LF, blank lines
  // and blanks at the ends of a line dropped, code page 437; a character 26
  // ends the data, as it does for kirjuri.
  explicit Ledger(std::string list);

  // The bank file whose payments come next, as a refusal names it
  // ("'bank-1.txt'", "standard input"), and the word for its places
  // ("record", "line").
  void begin_file(std::string shown_name, std::string_view place_word);

  const char* take(const Payment& payment) override;

  // Where the texts go, a block at a time (kBlock or a line more) and the
  // rest at the end: false stops the writing.
  using Flush = std::function<bool(std::string_view)>;
  static constexpr std::size_t kBlock = 64 * 1024;

  // The output lines (tab-separated, LF-ended, UTF-8): one for each
  // reference line of the list, in its order, with its status: paid (the
  // sum of its payments less its corrections is above zero), unpaid or
  // invalid; then one, unknown, for each reference paid that the list does
  // not hold, in the order first paid, as the first payment gave it; then
  // one for each payment with no reference. False when a flush said so.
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
    std::int32_t count = 0;     // payments less corrections (below 0 when they come first)
    std::uint32_t date = 0;     // the last payment's booking date as YYYYMMDD, 0 for none
    std::uint32_t payer = 0;    // 1 + its index in payers_, 0 for none
    Cents sum() const;
    void set_sum(Cents sum);
    // The payments that remain: the count, at least one while money stays.
    std::uint32_t payments() const;
  };
  static constexpr std::uint64_t kOutside = std::uint64_t{1} << 63;
  static constexpr std::uint32_t kOutsideSlot = std::uint32_t{1} << 31;

  // The slot of a key: where its account is, or the free slot it would take.
  std::size_t probe(std::string_view key, std::uint32_t hash) const;
  const Account* lookup(std::string_view key) const;
  // The list's account of a key; null for none (or an outside one).
  Account* listed(std::string_view key);
  // The account of a key, a new outside one when the list has none, shown
  // on its line as `shown`.
  Account& find_or_add(std::string_view key, std::string_view shown);
  const Account& account_of(std::uint32_t slot) const;
  std::string_view key_of(const Account& account) const;
  std::string_view shown_of(const Account& account) const;  // an outside one's
  void grow();
  // The one account of the list that `message` names, or null (see above).
  Account* named_in(std::string_view message);
  // Whether the id was counted before, with the same facts or with other
  // ones (then `earlier` is where it was given); a new id is counted now.
  enum class Seen { kFirst, kAgain, kOther };
  Seen seen(const Payment& payment, std::string_view key, std::uint64_t& earlier);
  std::string place_text(std::uint64_t place) const;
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
  std::string outside_keys_;           // their keys, each NUL-ended and followed by
                                       // the reference as shown, NUL-ended
  std::vector<Account> no_reference_;  // one for each payment with no reference
  std::string payer_bytes_;            // names, each NUL-ended
  std::vector<std::uint64_t> payers_;  // where each starts in payer_bytes_
  std::size_t payer_live_ = 0, payer_live_bytes_ = 0;  // the names some account holds
  // The ids counted, as 96 bits of their digests (the low bit of `high`
  // always set, so that zero marks a free slot), with 32 bits of the digest
  // of the facts they came with (another payment under a counted id goes
  // unseen once in 2^32) and where they were given, in tables of open
  // addressing: 24 bytes an id.
  struct IdSlot {
    std::uint64_t low = 0;
    std::uint32_t high = 0;
    std::uint32_t facts = 0;
    std::uint64_t place = 0;  // 0 unknown, else (file + 1) << kPlaceBits | record or line
  };
  static constexpr int kPlaceBits = 40;
  struct IdTable {
    std::vector<IdSlot> slots;
    std::size_t count = 0;
  };
  static constexpr std::size_t kIdTables = 256;
  std::vector<IdTable> id_tables_;
  // The bank files begun: each one's name and the word for its places.
  struct File {
    std::string name, place_word;
  };
  std::vector<File> files_;
  std::uint64_t taken_off_ = 0, twice_ = 0, from_text_ = 0;
  Cents taken_off_sum_ = 0;
  std::string payment_key_, why_;  // scratch
  mutable std::string key_;  // scratch
};

}  // namespace laskuri
