// The reader of the bank's reference payment file (viitesiirtoaineisto):
// fixed records of 90 characters, each ended by CR LF (LF alone is taken).
//
//   0  a batch: one biller account's payments
//   3  a reference payment, 5 a direct debit payment: the booking date
//      (16-21, YYMMDD) and the payment date (22-27), each a day of the
//      calendar, the archive id (28-43), the reference (44-63, zero-filled),
//      the payer (64-75, ISO 8859-1, made text: laskuri/bank_text.h), the
//      currency (76, 1 = euro), the amount in cents (78-87) and the
//      correction code (88: 0 a payment, 1 a correction, which takes the
//      amount off)
//   9  the batch's sums: its payments' count (2-7) and sum (8-18), its
//      corrections' count (19-24) and sum (25-35)
//
// Fed the file's bytes in pieces of any size, it hands each payment to the
// sink at once and keeps only the record in progress. A file that is not
// whole is refused with a Refusal naming its record: a record of the wrong
// length, of an unknown type or with a field that is not what it must be, a
// payment outside a batch, a batch whose record 9 does not agree with it, a
// batch that the file ends in. So an incomplete download never looks like
// unpaid invoices; the payments handed before the refusal are to be dropped
// with the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "laskuri/ledger.h"

namespace laskuri {

inline constexpr std::size_t kRecordLength = 90;
// The longest line whose length a refusal tells.
inline constexpr std::size_t kLongestLine = 256;

class ReferencePaymentReader {
 public:
  explicit ReferencePaymentReader(PaymentSink& sink) : sink_(sink) {}

  // The next bytes of the file.
  void feed(std::string_view bytes);
  // The file has ended: its last record and batch must be whole.
  void finish();

  std::uint64_t records() const { return record_; }

 private:
  void record(std::string_view line);
  void batch_start(std::string_view r);
  void payment(std::string_view r);
  void batch_end(std::string_view r);
  [[noreturn]] void refuse(const std::string& why) const;
  [[noreturn]] void refuse_too_long() const;

  PaymentSink& sink_;
  std::string pending_;     // the record in progress, up to its line end
  std::uint64_t record_ = 0;  // the number of the record in hand, from 1
  bool ended_ = false;      // a character 26 ended the data
  // The open batch: the record that began it (0 for none) and its sums.
  std::uint64_t batch_ = 0;
  std::uint64_t payments_ = 0, corrections_ = 0;
  Cents payment_sum_ = 0, correction_sum_ = 0;
  std::string date_, paid_date_, payer_, id_, id_shown_;  // scratch for the payment in hand
};

}  // namespace laskuri
