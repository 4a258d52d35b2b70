// The reader of the bank's ISO 20022 notification of credits
// (BkToCstmrDbtCdtNtfctn, camt.054.001.02 and later), with libxml2's
// streaming reader: one node at a time, nothing of the document kept, so a
// year of payments takes the memory of one transaction.
//
// Each transaction (Ntry/NtryDtls/TxDtls) of a booked entry (Sts BOOK) that
// is a credit (CdtDbtInd CRDT) is a payment: its amount AmtDtls/TxAmt/Amt
// (or Amt, or the entry's Amt when it gives none), its reference
// RmtInf/Strd/CdtrRefInf/Ref, or else its message, the texts of its
// RmtInf/Ustrd one a line (the ledger finds the reference in it), its
// payer RltdPties/Dbtr/Nm (or Dbtr/Pty/Nm) made text (laskuri/bank_text.h),
// its dates the entry's BookgDt and ValDt, each a day of the calendar. An
// entry without transactions is one payment of its own amount. A booked
// reversal (RvslInd true: the return of a credit, which ISO 20022 books as a
// debit) takes the amount off. The id a payment is told twice by is the
// entry's AcctSvcrRef with the transaction's (or its place in the entry).
//
// Where a notification gives its totals (TxsSummry/TtlNtries: NbOfNtries,
// Sum), its entries must agree. Refused with a Refusal naming the line: what
// libxml2 finds malformed (a truncated file, binary, an undeclared entity),
// a document type declaration (a notification has none, and entities are
// never expanded), elements nested deeper than kDeepest, a text of interest
// longer than kLongestText, an amount that is not a decimal in euros, a date
// that is not a day of the calendar, an entry without its amount or its
// status before its transactions, a root that is not a camt.054 Document.
// The network is never used, no DTD loaded. Memory that runs out in libxml2
// or in the reader is std::bad_alloc, never an abort.
#pragma once

#include <cstddef>
#include <string>

#include "laskuri/ledger.h"

namespace laskuri {

inline constexpr std::size_t kDeepest = 64;
inline constexpr std::size_t kLongestText = 1024;

// Where the reader gets the document's bytes.
class ByteSource {
 public:
  // Up to `size` bytes into `buffer`: how many, 0 at the end, or -1 with
  // errno set.
  virtual long read(char* buffer, std::size_t size) = 0;

 protected:
  ~ByteSource() = default;
};

struct Camt054Counts {
  std::uint64_t notifications = 0, entries = 0, payments = 0;
};

// Reads the whole document, handing each payment to the sink; throws
// Refusal. Returns what it counted.
Camt054Counts read_camt054(ByteSource& source, PaymentSink& sink);

}  // namespace laskuri
