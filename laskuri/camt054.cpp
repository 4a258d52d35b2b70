// camt.054 through xmlTextReader: the elements of interest are told by
// their place under their parent (a small table of transitions over names
// interned in the reader's dictionary, compared as pointers), their texts
// gathered while they are open, and a payment handed on when its
// transaction ends.
#include "laskuri/camt054.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "laskuri/bank_text.h"
#include "laskuri/xml_library.h"

namespace laskuri {
namespace {

constexpr std::string_view kNamespaceStart = "urn:iso:std:iso:20022:tech:xsd:camt.054.001.";
constexpr std::size_t kLongestIntegerDigits = 30;
// How far into one read a "<!DOCTYPE" is looked for: the declaration stands
// before the root element, which the reader sees within its first reads.
constexpr std::size_t kReadAhead = 64 * 1024;

// The places of interest; kOther is any element inside which nothing is.
enum Node : unsigned char {
  kOther, kDocument, kMessage, kNtfctn, kTxsSummry, kTtlNtries, kTtlNb, kTtlSum,
  kNtry, kNtryAmt, kCdtDbtInd, kRvslInd, kSts, kStsCd, kBookgDt, kBookgDtDt, kBookgDtDtTm,
  kValDt, kValDtDt, kValDtDtTm, kNtryRef, kNtryDtls, kTxDtls, kTxRefs, kTxRef, kAmtDtls, kTxAmt, kTxAmtAmt, kTxAmtDirect,
  kRltdPties, kDbtr, kDbtrPty, kDbtrNm, kRmtInf, kStrd, kCdtrRefInf, kRef, kUstrd,
};

// An element's name under a parent, and the place it makes.
struct Step {
  Node parent;
  const char* name;
  Node child;
};
constexpr Step kSteps[] = {
    {kDocument, "BkToCstmrDbtCdtNtfctn", kMessage},
    {kMessage, "Ntfctn", kNtfctn},
    {kNtfctn, "TxsSummry", kTxsSummry},
    {kNtfctn, "Ntry", kNtry},
    {kTxsSummry, "TtlNtries", kTtlNtries},
    {kTtlNtries, "NbOfNtries", kTtlNb},
    {kTtlNtries, "Sum", kTtlSum},
    {kNtry, "Amt", kNtryAmt},
    {kNtry, "CdtDbtInd", kCdtDbtInd},
    {kNtry, "RvslInd", kRvslInd},
    {kNtry, "Sts", kSts},
    {kNtry, "BookgDt", kBookgDt},
    {kNtry, "ValDt", kValDt},
    {kNtry, "AcctSvcrRef", kNtryRef},
    {kNtry, "NtryDtls", kNtryDtls},
    {kSts, "Cd", kStsCd},
    {kBookgDt, "Dt", kBookgDtDt},
    {kBookgDt, "DtTm", kBookgDtDtTm},
    {kValDt, "Dt", kValDtDt},
    {kValDt, "DtTm", kValDtDtTm},
    {kNtryDtls, "TxDtls", kTxDtls},
    {kTxDtls, "Refs", kTxRefs},
    {kTxDtls, "AmtDtls", kAmtDtls},
    {kTxDtls, "Amt", kTxAmtDirect},
    {kTxDtls, "RltdPties", kRltdPties},
    {kTxDtls, "RmtInf", kRmtInf},
    {kTxRefs, "AcctSvcrRef", kTxRef},
    {kAmtDtls, "TxAmt", kTxAmt},
    {kTxAmt, "Amt", kTxAmtAmt},
    {kRltdPties, "Dbtr", kDbtr},
    {kDbtr, "Nm", kDbtrNm},
    {kDbtr, "Pty", kDbtrPty},
    {kDbtrPty, "Nm", kDbtrNm},
    {kRmtInf, "Strd", kStrd},
    {kRmtInf, "Ustrd", kUstrd},
    {kStrd, "CdtrRefInf", kCdtrRefInf},
    {kCdtrRefInf, "Ref", kRef},
};
constexpr std::size_t kStepCount = sizeof kSteps / sizeof kSteps[0];

constexpr bool parents_in_order() {
  for (std::size_t i = 1; i < kStepCount; ++i)
    if (kSteps[i].parent < kSteps[i - 1].parent) return false;
  return true;
}
static_assert(parents_in_order(), "the steps of a parent stand together, the parents in order");

bool gathers_text(Node n) {
  switch (n) {
    case kTtlNb: case kTtlSum: case kNtryAmt: case kCdtDbtInd: case kRvslInd: case kSts: case kStsCd:
    case kBookgDtDt: case kBookgDtDtTm: case kValDtDt: case kValDtDtTm: case kNtryRef: case kTxRef: case kTxAmtAmt: case kTxAmtDirect:
    case kDbtrNm: case kRef: case kUstrd:
      return true;
    default:
      return false;
  }
}

const char* name_of(Node n) {
  for (const Step& s : kSteps)
    if (s.child == n) return s.name;
  return n == kDocument ? "Document" : "?";
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A decimal amount in cents ("50", "50.5", "50.00"); nothing for any other
// text, a fraction of a cent, or more than 30 digits before the point.
std::optional<Cents> cents_of(std::string_view text) {
  text = trimmed(text);
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() || whole.size() > kLongestIntegerDigits) return std::nullopt;
  if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
  Cents c = 0;
  for (const char d : whole) {
    if (d < '0' || d > '9') return std::nullopt;
    c = c * 10 + (d - '0');
  }
  for (std::size_t i = 0; i < fraction.size(); ++i) {
    const char d = fraction[i];
    if (d < '0' || d > '9') return std::nullopt;
    if (i >= 2 && d != '0') return std::nullopt;
  }
  for (std::size_t i = 0; i < 2; ++i) c = c * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  return c;
}

std::optional<std::uint64_t> count_of(std::string_view text) {
  text = trimmed(text);
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t n = 0;
  for (const char d : text) {
    if (d < '0' || d > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(d - '0');
  }
  return n;
}

std::string cleaned(std::string_view text) { return shown_text(text); }

void quiet(void*, const char*, ...) {}

// An entry and a transaction are cleared, not made anew, for each one: their
// texts keep their room.
struct Entry {
  std::uint64_t line = 0;
  std::optional<Cents> amount;
  std::string currency, indicator, status, date, value_date, ref;
  bool reversal = false, has_status = false;
  std::uint64_t transactions = 0;
  void reset() {
    line = 0;
    amount.reset();
    for (std::string* s : {&currency, &indicator, &status, &date, &value_date, &ref}) s->clear();
    reversal = has_status = false;
    transactions = 0;
  }
};

struct Transaction {
  std::uint64_t line = 0;
  std::optional<Cents> amount;
  std::string currency, ref, payer, structured, unstructured;
  bool has_structured = false;
  void reset() {
    line = 0;
    amount.reset();
    for (std::string* s : {&currency, &ref, &payer, &structured, &unstructured}) s->clear();
    has_structured = false;
  }
};

class Reader {
 public:
  Reader(ByteSource& source, PaymentSink& sink) : source_(source), sink_(sink) {}

  Camt054Counts run();

 private:
  static int read_cb(void* self, char* buffer, int size);
  static void error_cb(void* self, xmlErrorPtr error);

  [[noreturn]] void refuse(std::uint64_t line, const std::string& why) const {
    throw Refusal("line " + std::to_string(line) + ": " + why);
  }
  // The line of the node in hand; of the parser where the node has none.
  std::uint64_t line() const {
    const long at = xml_->xmlGetLineNo(xml_->xmlTextReaderCurrentNode(reader_));
    return static_cast<std::uint64_t>(at > 0 ? at : std::max(1, xml_->xmlTextReaderGetParserLineNumber(reader_)));
  }
  // Notes the line of "<!DOCTYPE" in the bytes before the root element: the
  // reader, which reads ahead, has no line of its own for the declaration.
  void look_for_doctype(std::string_view bytes);
  void start(Node node);
  void end(Node node);
  // The date of a BookgDt or ValDt ended: YYYY-MM-DD (of a DtTm, its day),
  // a day of the calendar.
  std::string date(const char* what) const;
  Cents amount(std::string_view what) const;
  void hand_on(const Transaction& tx, std::uint64_t ordinal);
  std::string attribute(const char* name);

  ByteSource& source_;
  PaymentSink& sink_;
  const XmlLibrary* xml_ = nullptr;
  xmlTextReaderPtr reader_ = nullptr;
  const xmlChar* names_[kStepCount] = {};
  // The steps under each place: kSteps[first_[n]] up to kSteps[first_[n + 1]].
  std::size_t first_[kUstrd + 2] = {};
  const xmlChar* document_name_ = nullptr;
  // The root's namespace: its declaration, which every element under it
  // shares unless one declares it again, and its name.
  const xmlNs* root_ns_ = nullptr;
  std::string namespace_;
  std::vector<Node> path_;
  bool rooted_ = false;
  std::string tail_;            // the last bytes read, for a "<!DOCTYPE" across two reads
  std::uint64_t lines_read_ = 1;  // the line the bytes read so far end on
  std::uint64_t doctype_line_ = 0;
  std::string text_;
  int read_error_ = 0;
  std::string parse_error_;
  std::uint64_t parse_error_line_ = 0;
  bool out_of_memory_ = false;  // in a callback of libxml2, where nothing may throw
  Camt054Counts counts_;
  // The notification in hand: its totals where it gives them, what it holds.
  std::optional<std::uint64_t> told_count_;
  std::optional<Cents> told_sum_;
  std::uint64_t ntfctn_line_ = 0, entries_ = 0;
  Cents entry_sum_ = 0;
  Entry entry_;
  Transaction tx_;
  std::string id_, id_shown_;
};

void Reader::look_for_doctype(std::string_view bytes) {
  static constexpr std::string_view kDoctype = "<!DOCTYPE";
  if (rooted_ || doctype_line_ != 0) return;
  const std::string window = tail_ + std::string(bytes.substr(0, std::min(bytes.size(), kReadAhead)));
  const std::size_t at = window.find(kDoctype);
  if (at != std::string::npos) {
    doctype_line_ = lines_read_ + static_cast<std::uint64_t>(std::count(window.begin(), window.begin() + static_cast<long>(at), '\n')) -
                    static_cast<std::uint64_t>(std::count(tail_.begin(), tail_.end(), '\n'));
    return;
  }
  lines_read_ += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  tail_ = window.substr(window.size() - std::min(window.size(), kDoctype.size() - 1));
}

// The callbacks run inside libxml2, a C library: no exception may leave
// them. Memory that runs out there ends the reading as a failed read.
int Reader::read_cb(void* self, char* buffer, int size) {
  auto* r = static_cast<Reader*>(self);
  try {
    for (;;) {
      const long n = r->source_.read(buffer, static_cast<std::size_t>(size));
      if (n >= 0) {
        r->look_for_doctype(std::string_view(buffer, static_cast<std::size_t>(n)));
        return static_cast<int>(n);
      }
      if (errno == EINTR) continue;
      r->read_error_ = errno ? errno : EIO;
      return -1;
    }
  } catch (const std::bad_alloc&) {
    r->out_of_memory_ = true;
    return -1;
  }
}

void Reader::error_cb(void* self, xmlErrorPtr error) {
  auto* r = static_cast<Reader*>(self);
  if (!error || error->level < XML_ERR_ERROR || !r->parse_error_.empty()) return;
  try {
    // libxml2's message may run over lines ("...\nBytes: 0xB9 ..."): one line.
    std::string message;
    for (const char c : cleaned(error->message ? error->message : "malformed XML"))
      if (c != ' ' || (!message.empty() && message.back() != ' ')) message += c;
    r->parse_error_ = message.empty() ? "malformed XML" : message;
    r->parse_error_line_ = error->line > 0 ? static_cast<std::uint64_t>(error->line) : 0;
  } catch (const std::bad_alloc&) {
    r->out_of_memory_ = true;
  }
}

std::string Reader::attribute(const char* name) {
  // An attribute of plain text is its one text node, read in place; any
  // other (an entity or character reference within) through the reader.
  const xmlNode* element = xml_->xmlTextReaderCurrentNode(reader_);
  for (const xmlAttr* a = element ? element->properties : nullptr; a; a = a->next) {
    if (a->ns || std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0) continue;
    const xmlNode* text = a->children;
    if (text && !text->next && text->type == XML_TEXT_NODE && text->content)
      return std::string(trimmed(reinterpret_cast<const char*>(text->content)));
    break;
  }
  xmlChar* value = xml_->xmlTextReaderGetAttribute(reader_, reinterpret_cast<const xmlChar*>(name));
  if (!value) return {};
  std::string s(reinterpret_cast<const char*>(value));
  xml_->free(value);
  return std::string(trimmed(s));
}

std::string Reader::date(const char* what) const {
  const std::string_view day = trimmed(text_).substr(0, 10);
  if (!calendar_date(day))
    refuse(line(), std::string(what) + " is not YYYY-MM-DD, a day of the calendar: '" + cleaned(text_.substr(0, 40)) + "'");
  return std::string(day);
}

Cents Reader::amount(std::string_view what) const {
  const std::optional<Cents> c = cents_of(text_);
  if (!c) refuse(line(), std::string(what) + " is not an amount in euros and cents: '" + cleaned(text_.substr(0, 40)) + "'");
  return *c;
}

void Reader::start(Node node) {
  if (gathers_text(node)) text_.clear();
  switch (node) {
    case kNtfctn:
      ++counts_.notifications;
      told_count_.reset();
      told_sum_.reset();
      ntfctn_line_ = line();
      entries_ = 0;
      entry_sum_ = 0;
      break;
    case kNtry:
      entry_.reset();
      entry_.line = line();
      break;
    case kTxDtls:
      tx_.reset();
      tx_.line = line();
      break;
    case kNtryAmt: entry_.currency = attribute("Ccy"); break;
    case kTxAmtAmt:
    case kTxAmtDirect: tx_.currency = attribute("Ccy"); break;
    default: break;
  }
}

void Reader::end(Node node) {
  switch (node) {
    case kTtlNb:
      told_count_ = count_of(text_);
      if (!told_count_) refuse(line(), "NbOfNtries is not a number");
      break;
    case kTtlSum: told_sum_ = amount("Sum"); break;
    case kNtryAmt: entry_.amount = amount("the entry's Amt"); break;
    case kCdtDbtInd: entry_.indicator = trimmed(text_); break;
    case kRvslInd: {
      const std::string_view v = trimmed(text_);
      entry_.reversal = v == "true" || v == "1";
      break;
    }
    case kSts:
      if (!trimmed(text_).empty()) {
        entry_.status = trimmed(text_);
        entry_.has_status = true;
      }
      break;
    case kStsCd:
      entry_.status = trimmed(text_);
      entry_.has_status = true;
      break;
    case kBookgDtDt:
    case kBookgDtDtTm: entry_.date = date("the entry's booking date"); break;
    case kValDtDt:
    case kValDtDtTm: entry_.value_date = date("the entry's value date"); break;
    case kNtryRef: entry_.ref = trimmed(text_); break;
    case kTxRef: tx_.ref = trimmed(text_); break;
    case kTxAmtAmt:
      tx_.amount = amount("the transaction's TxAmt/Amt");
      break;
    case kTxAmtDirect:
      // A transaction's own Amt counts where it gives no TxAmt.
      if (!tx_.amount) tx_.amount = amount("the transaction's Amt");
      break;
    case kDbtrNm:
      if (tx_.payer.empty()) shown_text(text_, tx_.payer);
      break;
    case kRef:
      if (!tx_.has_structured && !trimmed(text_).empty()) {
        tx_.structured = trimmed(text_);
        tx_.has_structured = true;
      }
      break;
    case kUstrd:
      // The message, its texts one a line, as long as a text may be: a
      // text that would make it longer is left out whole.
      if (tx_.unstructured.size() + 1 + text_.size() <= kLongestText) {
        if (!tx_.unstructured.empty()) tx_.unstructured += '\n';
        tx_.unstructured += text_;
      }
      break;
    case kTxDtls:
      ++entry_.transactions;
      hand_on(tx_, entry_.transactions);
      break;
    case kNtry:
      if (!entry_.amount) refuse(entry_.line, "an entry (Ntry) without its Amt");
      ++entries_;
      ++counts_.entries;
      entry_sum_ += *entry_.amount;
      if (entry_.transactions == 0) {
        Transaction alone;
        alone.line = entry_.line;
        hand_on(alone, 0);
      }
      break;
    case kNtfctn:
      if ((told_count_ && *told_count_ != entries_) || (told_sum_ && *told_sum_ != entry_sum_)) {
        std::string told = told_count_ ? std::to_string(*told_count_) : std::string("?");
        told += " of ";
        told += told_sum_ ? euros(*told_sum_) : std::string("?");
        refuse(ntfctn_line_, "the notification holds " + std::to_string(entries_) + " entries of " +
                                 euros(entry_sum_) + ", its TxsSummry/TtlNtries says " + told + ": it is not whole");
      }
      break;
    default: break;
  }
}

void Reader::hand_on(const Transaction& tx, std::uint64_t ordinal) {
  if (!entry_.has_status || entry_.indicator.empty())
    refuse(tx.line, "the entry of line " + std::to_string(entry_.line) +
                        " gives no CdtDbtInd or Sts before its transactions");
  if (entry_.status != "BOOK") return;
  const bool credit = entry_.indicator == "CRDT";
  if (!entry_.reversal && !credit) return;  // money out
  if (!entry_.amount) refuse(tx.line, "the entry of line " + std::to_string(entry_.line) + " gives no Amt before its transactions");
  const bool own = tx.amount.has_value();
  const std::string& currency = own ? tx.currency : entry_.currency;
  if (currency != "EUR")
    refuse(tx.line, "an amount in " + (currency.empty() ? std::string("no currency") : "'" + cleaned(currency) + "'") +
                        ": only euros are counted");

  Payment p;
  p.amount = own ? *tx.amount : *entry_.amount;
  p.takes_off = entry_.reversal;
  p.date = entry_.date;
  p.other_date = entry_.value_date;
  p.payer = tx.payer;
  if (tx.has_structured)
    p.reference = tx.structured;
  else
    p.message = tx.unstructured;
  id_.clear();
  id_shown_.clear();
  if (!entry_.ref.empty()) {
    id_ = "X";
    id_ += entry_.ref;
    id_ += '\x1f';
    id_shown_ = "AcctSvcrRef ";
    id_shown_ += entry_.ref;
    if (!tx.ref.empty()) {
      id_ += tx.ref;
      id_shown_ += ", ";
      id_shown_ += tx.ref;
    } else {
      id_ += "#" + std::to_string(ordinal);
      id_shown_ += ", transaction " + std::to_string(ordinal);
    }
  }
  p.id = id_;
  p.id_shown = id_shown_;
  p.place = tx.line;
  ++counts_.payments;
  if (const char* why = sink_.take(p)) refuse(tx.line, why);
}

Camt054Counts Reader::run() {
  std::string why;
  xml_ = xml_library(why);
  if (!xml_) throw Refusal("cannot read it: the XML library cannot be loaded (" + why + ")");
  xml_->xmlInitParser();
  // Nothing of libxml2's own goes to stderr: its errors come back here.
  xml_->xmlSetGenericErrorFunc(nullptr, quiet);
  // No network, no DTD loaded, no entity expanded (no XML_PARSE_NOENT, no
  // DTDLOAD, no HUGE: libxml2's own limits on a text and a depth stand).
  const int options = XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
  reader_ = xml_->xmlReaderForIO(read_cb, nullptr, this, nullptr, nullptr, options);
  if (!reader_) throw Refusal("line 1: the XML reader cannot start (out of memory?)");
  const std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> owner(reader_, xml_->xmlFreeTextReader);
  xml_->xmlTextReaderSetStructuredErrorHandler(reader_, error_cb, this);
  for (std::size_t i = 0; i < kStepCount; ++i)
    names_[i] = xml_->xmlTextReaderConstString(reader_, reinterpret_cast<const xmlChar*>(kSteps[i].name));
  document_name_ = xml_->xmlTextReaderConstString(reader_, reinterpret_cast<const xmlChar*>("Document"));
  // kSteps holds the steps of each parent together, the parents in order.
  for (std::size_t n = 0, i = 0; n <= kUstrd + 1; ++n) {
    while (i < kStepCount && kSteps[i].parent < n) ++i;
    first_[n] = i;
  }
  int status;
  while ((status = xml_->xmlTextReaderRead(reader_)) == 1) {
    const int type = xml_->xmlTextReaderNodeType(reader_);
    if (type == XML_READER_TYPE_ELEMENT) {
      // Inside an element of no interest nothing is: neither its name nor
      // its namespace is looked at. The element's own node gives both, with
      // no copy and no search up the tree.
      const bool looked_at = path_.empty() || path_.back() != kOther;
      const xmlNode* element = looked_at ? xml_->xmlTextReaderCurrentNode(reader_) : nullptr;
      const xmlChar* name = element ? element->name : nullptr;
      const xmlNs* ns = element ? element->ns : nullptr;
      Node node = kOther;
      if (path_.empty()) {
        const std::string_view uri = ns && ns->href ? reinterpret_cast<const char*>(ns->href) : "";
        const std::string_view version = uri.substr(std::min(uri.size(), kNamespaceStart.size()));
        if (rooted_ || name != document_name_ || uri.substr(0, kNamespaceStart.size()) != kNamespaceStart ||
            version.size() != 2 || version < "02" || version > "99" || version[0] < '0' || version[1] < '0' ||
            version[0] > '9' || version[1] > '9')
          refuse(line(), "not a camt.054 notification: the root is <" +
                             cleaned(std::string_view(reinterpret_cast<const char*>(name ? name : BAD_CAST "")).substr(0, 40)) +
                             "> in the namespace '" + cleaned(uri.substr(0, 80)) + "', not a camt.054.001.02 or later Document");
        rooted_ = true;
        root_ns_ = ns;
        namespace_ = uri;
        node = kDocument;
      } else if (looked_at && ns &&
                 (ns == root_ns_ || (ns->href && namespace_ == reinterpret_cast<const char*>(ns->href)))) {
        const Node parent = path_.back();
        for (std::size_t i = first_[parent]; i < first_[parent + 1]; ++i)
          if (names_[i] == name) {
            node = kSteps[i].child;
            break;
          }
      }
      if (path_.size() >= kDeepest) refuse(line(), "elements nested deeper than " + std::to_string(kDeepest));
      path_.push_back(node);
      start(node);
      if (xml_->xmlTextReaderIsEmptyElement(reader_)) {
        end(node);
        path_.pop_back();
      }
    } else if (type == XML_READER_TYPE_END_ELEMENT) {
      if (path_.empty()) break;  // libxml2 tells what is wrong
      end(path_.back());
      path_.pop_back();
    } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
               type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE || type == XML_READER_TYPE_WHITESPACE) {
      if (path_.empty() || !gathers_text(path_.back())) continue;
      const xmlChar* value = xml_->xmlTextReaderConstValue(reader_);
      const std::size_t size = value ? std::strlen(reinterpret_cast<const char*>(value)) : 0;
      if (text_.size() + size > kLongestText)
        refuse(line(), std::string("the text of <") + name_of(path_.back()) + "> is longer than " +
                           std::to_string(kLongestText) + " bytes");
      text_.append(reinterpret_cast<const char*>(value), size);
    } else if (type == XML_READER_TYPE_DOCUMENT_TYPE) {
      refuse(doctype_line_ ? doctype_line_ : line(), "a document type declaration (<!DOCTYPE>): a notification has none, and its entities are not read");
    } else if (type == XML_READER_TYPE_ENTITY_REFERENCE || type == XML_READER_TYPE_ENTITY) {
      refuse(line(), "an entity reference: entities are not expanded");
    }
  }
  if (out_of_memory_) throw std::bad_alloc();
  if (read_error_) throw Refusal("cannot read it: " + std::string(std::strerror(read_error_)));
  if (status != 0 || !parse_error_.empty()) {
    const std::uint64_t at = parse_error_line_ ? parse_error_line_ : static_cast<std::uint64_t>(std::max(1, xml_->xmlTextReaderGetParserLineNumber(reader_)));
    throw Refusal("line " + std::to_string(at) + ": " + (parse_error_.empty() ? std::string("malformed XML") : parse_error_) +
                  ": it is not whole or not XML");
  }
  if (!rooted_) throw Refusal("line 1: no document: the file is empty");
  return counts_;
}

}  // namespace

Camt054Counts read_camt054(ByteSource& source, PaymentSink& sink) {
  Reader reader(source, sink);
  return reader.run();
}

}  // namespace laskuri
