// The reference payment file, a record at a time. Positions below count from
// 1, as the bank's description of the records does.
#include "laskuri/reference_payments.h"

#include <cstring>

#include "laskuri/bank_text.h"

namespace laskuri {
namespace {

// Ends the data only as the first character of a line; further along a record it is left to the
// checks of the field it stands in.
constexpr char kEndOfData = 26;

// The field at positions from..to (counted from 1, both included).
std::string_view field(std::string_view r, std::size_t from, std::size_t to) {
  // Positions 2 to 7 become substr(1, 6). The record's length must have been checked before, as
  // record() does.
  return r.substr(from - 1, to - from + 1);
}

// True for an empty text too, which is how payment() lets a blank reference through.
bool all_digits(std::string_view s) {
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Checks nothing itself: callers ask all_digits() first. The widest field given to it is a sum of
// 11 digits.
Cents number(std::string_view digits) {
  Cents n = 0;
  for (const char c : digits) n = n * 10 + (c - '0');
  return n;
}

std::string count_text(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A date field YYMMDD as YYYY-MM-DD into `out` (a year of this century);
// false when it is not a day of the calendar.
bool date_of(std::string_view yymmdd, std::string& out) {
  // "240229" becomes "2024-02-29". `out` is overwritten even when the answer is false.
  out.assign("20");
  out.append(yymmdd.substr(0, 2));
  out += '-';
  out.append(yymmdd.substr(2, 2));
  out += '-';
  out.append(yymmdd.substr(4, 2));
  return calendar_date(out);
}

}  // namespace

// record_ must already count the record at fault, so it is raised before any check of that record.
void ReferencePaymentReader::refuse(const std::string& why) const {
  throw Refusal("record " + std::to_string(record_) + ": " + why);
}

void ReferencePaymentReader::refuse_too_long() const {
  refuse("longer than " + std::to_string(kRecordLength) + " characters, or no line end");
}

void ReferencePaymentReader::feed(std::string_view bytes) {
  while (!ended_ && !bytes.empty()) {
    // Tested only with no record in progress, and without waiting for a line end. Once ended_ is
    // set, whatever follows in this piece or in later ones is ignored.
    if (pending_.empty() && bytes.front() == kEndOfData) {
      ended_ = true;
      return;
    }
    const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
    if (!nl) {
      // A line is kept up to kLongestLine to tell its length; beyond it,
      // however long, it costs no memory.
      if (pending_.size() + bytes.size() > kLongestLine) {
        // record() never sees this line, so it is counted here for the refusal to name the right
        // record.
        ++record_;
        refuse_too_long();
      }
      pending_.append(bytes);
      return;
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data());
    if (pending_.empty()) {
      // A line that lies whole within the piece is read where it is, without a copy into pending_.
      record(bytes.substr(0, end));
    } else {
      pending_.append(bytes.substr(0, end));
      record(pending_);
      // Cleared only after record() returns, since the record's fields are views into pending_.
      pending_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

void ReferencePaymentReader::finish() {
  if (!ended_ && !pending_.empty()) {
    // The last record without its line end.
    const std::string last = std::move(pending_);
    pending_.clear();
    record(last);
  }
  // Asked also when a character 26 ended the data: an open batch is refused either way.
  if (batch_ != 0)
    throw Refusal("the file ends inside the batch that record " + std::to_string(batch_) +
                  " begins, with no record 9: it is not whole");
  if (record_ == 0) throw Refusal("no records: the file is empty");
}

void ReferencePaymentReader::record(std::string_view line) {
  if (!line.empty() && line.front() == kEndOfData) {
    ended_ = true;
    return;
  }
  // Counted before the checks, so that the refusals below name this record, the first being 1.
  ++record_;
  // Told as feed() tells it before the line end has come.
  if (line.size() > kLongestLine) refuse_too_long();
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // The handlers' fixed positions and line.front() below rest on this check. An empty line is
  // refused here too, as 0 characters.
  if (line.size() != kRecordLength)
    refuse(std::to_string(line.size()) + " characters, not " + std::to_string(kRecordLength));
  switch (line.front()) {
    case '0': return batch_start(line);
    case '3':
    case '5': return payment(line);
    case '9': return batch_end(line);
    default: break;
  }
  // Unsigned, because a plain char may be negative above 127: byte 0xE4 is told as 228.
  const auto type = static_cast<unsigned char>(line.front());
  refuse(type >= 32 && type < 127 ? std::string("unknown record type ") + line.front()
                                  : "unknown record type (byte " + std::to_string(type) + ")");
}

void ReferencePaymentReader::batch_start(std::string_view r) {
  if (batch_ != 0)
    refuse("a new batch, but the batch of record " + std::to_string(batch_) + " has had no record 9");
  if (field(r, 23, 23) != "1") refuse("the batch is not in euros (currency code is not 1)");
  // Never 0, since record() has already counted this record; 0 is thus free to mean that no batch
  // is open.
  batch_ = record_;
  payments_ = corrections_ = 0;
  payment_sum_ = correction_sum_ = 0;
}

void ReferencePaymentReader::payment(std::string_view r) {
  if (batch_ == 0) refuse("a payment outside a batch (no record 0 before it)");
  const std::string_view booked = field(r, 16, 21), paid_on = field(r, 22, 27);
  const std::string_view reference = field(r, 44, 63);
  const std::string_view amount = field(r, 78, 87);
  const std::string_view code = field(r, 88, 88);
  if (!date_of(booked, date_))
    refuse("the booking date is not YYMMDD, a day of the calendar: '" + shown_latin1(booked) + "'");
  if (!date_of(paid_on, paid_date_))
    refuse("the payment date is not YYMMDD, a day of the calendar: '" + shown_latin1(paid_on) + "'");
  if (!all_digits(amount)) refuse("the amount is not digits");
  if (code != "0" && code != "1") refuse("the correction code is not 0 or 1");
  if (field(r, 76, 76) != "1") refuse("the payment is not in euros (currency code is not 1)");
  // The reference: digits, or blanks for none; an RF reference is taken
  // as the bank writes it.
  std::string_view given = reference;
  while (!given.empty() && given.front() == ' ') given.remove_prefix(1);
  while (!given.empty() && given.back() == ' ') given.remove_suffix(1);
  const bool rf = given.size() >= 2 && (given[0] == 'R' || given[0] == 'r') && (given[1] == 'F' || given[1] == 'f');
  // Only the digits rule is waived for an RF reference; nothing else about it is checked here. A
  // blank field is empty by now and passes.
  if (!rf && !all_digits(given)) refuse("the reference is not digits");
  // All zeros means no reference, the same as blanks. Otherwise the leading zeros stay: "00001232"
  // is handed on as it is.
  if (!rf && given.find_first_not_of('0') == std::string_view::npos) given = {};

  shown_latin1(field(r, 64, 75), payer_);
  std::string_view archive = field(r, 28, 43);
  while (!archive.empty() && archive.back() == ' ') archive.remove_suffix(1);
  // The scratch texts still hold the payment before, so they are emptied first; a blank archive id
  // leaves both empty.
  id_.clear();
  id_shown_.clear();
  if (!archive.empty()) {
    // Archive id "1234" gives the id "V1234" and the shown text "archive id 1234".
    id_ = "V";
    id_.append(archive);
    id_shown_ = "archive id ";
    id_shown_.append(archive);
  }

  Payment p;
  p.reference = given;
  p.amount = number(amount);
  p.takes_off = code == "1";
  p.date = date_;
  p.other_date = paid_date_;
  p.payer = payer_;
  p.id = id_;
  p.id_shown = id_shown_;
  p.place = record_;
  // A correction's amount stays positive and goes into its own sum, because record 9 tells the two
  // apart. takes_off is what tells the sink to subtract it.
  if (p.takes_off) {
    ++corrections_;
    correction_sum_ += p.amount;
  } else {
    ++payments_;
    payment_sum_ += p.amount;
  }
  // A text from the sink becomes a refusal that names this record; null means the payment was
  // taken.
  if (const char* why = sink_.take(p)) refuse(why);
}

void ReferencePaymentReader::batch_end(std::string_view r) {
  if (batch_ == 0) refuse("a record 9 outside a batch (no record 0 before it)");
  const std::string_view count = field(r, 2, 7), sum = field(r, 8, 18);
  const std::string_view ccount = field(r, 19, 24), csum = field(r, 25, 35);
  if (!all_digits(count) || !all_digits(sum) || !all_digits(ccount) || !all_digits(csum))
    refuse("the sums are not digits");
  const auto told = static_cast<std::uint64_t>(number(count)), told_corrections = static_cast<std::uint64_t>(number(ccount));
  // Count and sum must both agree: a lost payment of 0 cents would leave the sum right and show
  // only in the count.
  if (told != payments_ || number(sum) != payment_sum_)
    refuse("the batch of record " + std::to_string(batch_) + " holds " +
           count_text(payments_, "payment", "payments") + " of " + euros(payment_sum_) + ", its record 9 says " +
           count_text(told, "payment", "payments") + " of " + euros(number(sum)) + ": it is not whole");
  if (told_corrections != corrections_ || number(csum) != correction_sum_)
    refuse("the batch of record " + std::to_string(batch_) + " holds " +
           count_text(corrections_, "correction", "corrections") + " of " + euros(correction_sum_) +
           ", its record 9 says " + count_text(told_corrections, "correction", "corrections") + " of " +
           euros(number(csum)) + ": it is not whole");
  // Closes the batch, so the next record must be a new record 0 or the data must end. The sums are
  // left for batch_start() to reset.
  batch_ = 0;
}

}  // namespace laskuri
