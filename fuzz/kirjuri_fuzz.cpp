// kirjuri's whole dialogue driven by the fuzz input, on a console that counts
// its steps, reading its list file from a scratch directory and printing on
// a capturing printer that fails when the input says.
//
// Input: byte 0 chooses the list file REFS.TXT (bits 0-1), with byte 1 as its
// parameter; bytes 2-4 the printer's fault: the printer call (open, write and
// close counted together from 1; 0: none) that fails, its failure number (24,
// 25, 27, 57, 68 or 70: the low 7 bits of byte 3 mod 6; with its high bit set
// every later call fails too, as a printer that stays broken), and how many
// bytes of a failing write reach the paper (byte 4). Then, for a literal list file, its bytes; the
// rest are keys (fuzz/dialogue_harness.h; '/' types "refs.txt").
//   0  byte 1 mod 64 lines: the references of 1000, 1001, ...
//   1  the next byte-1 bytes of the input, as they are
//   2  no file (byte 1 even) or a directory (odd)
//   3  a line of 1000 + byte 1 sevens, then three references
// The list file is small, so continuous printing is bounded by it.
//
// Properties, besides no crash, no sanitizer report and no hang:
//  - the cursor rules at every change, rows 24 and 25 as the start left them
//    at every wait, every cell's colours in range at the end;
//  - the printer is opened only while closed, written only while open;
//  - every form the printer takes whole is exactly the form of the layout
//    rule for the page length, reference line and column and mode in force,
//    with a line below the page length and a column of at most 70, as the
//    setup accepts them; its reference is the sample on an alignment page
//    and a line of the list file (its first 1024 characters) otherwise;
//  - the list file is never changed;
//  - at most one file is open as each answer ends, none once the dialogue
//    is gone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/dialogue_harness.h"
#include "fuzz/list_file_rules.h"
#include "kit/model/numbers.h"
#include "kirjuri/dialogue.h"
#include "tests/support/capturing_sink.h"

namespace {

namespace fs = std::filesystem;
using fuzz::require;

constexpr std::size_t kHeader = 5;
constexpr int kFailures[] = {24, 25, 27, 57, 68, 70};
constexpr std::size_t kLongestLine = 1024;
const std::string kListFile = "REFS.TXT";
const std::string kSample = "123456789012345678";
const std::string kCrLf = "\r\n";

std::string reference_lines(int first, int count) {
  std::string bytes;
  for (int base = first; base < first + count; ++base) {
    const std::string text = std::to_string(base);
    bytes += text + fuzz::expected_check_digit(text) + kCrLf;
  }
  return bytes;
}

// Plants the list file; gives its bytes (nothing for no file or a directory)
// and the input left for the keys.
std::string plant(const std::uint8_t* data, std::size_t size, std::string_view* keys) {
  const std::uint8_t parameter = data[1];
  *keys = fuzz::text_of(data + kHeader, size - kHeader);
  std::string bytes;
  switch (data[0] & 3u) {
    case 0: bytes = reference_lines(1000, parameter % 64); break;
    case 1:
      bytes = keys->substr(0, parameter);
      keys->remove_prefix(bytes.size());
      break;
    case 2:
      if (parameter % 2) fs::create_directory(kListFile);
      return {};
    default: bytes = std::string(1000 + parameter, '7') + kCrLf + reference_lines(1000, 3); break;
  }
  std::ofstream(kListFile, std::ios::binary) << bytes;
  return bytes;
}

// A form as the layout rule and the printer's line rules give it: page-length
// lines; on the reference line the blanks and the reference, which ends its
// printer line with CR LF when it does not fit behind the blanks and after
// every 80th printable character.
std::string expected_form(const kirjuri::State& st) {
  const float line = kit::to_single(kit::lenient(st.line_text));
  const float column = kit::to_single(kit::lenient(st.column_text));
  const int blanks = column >= 1 ? static_cast<int>(std::floor(column)) : 0;
  std::string form;
  for (int i = 1; i <= st.form.lines; ++i) {
    if (static_cast<float>(i) != line) {
      form += (st.mode == kirjuri::FormMode::kAlignment ? " " + std::to_string(i) + " " : "") + kCrLf;
      continue;
    }
    form += std::string(blanks, ' ');
    int at = blanks;
    if (at != 0 && st.current.size() > static_cast<std::size_t>(80 - at)) {
      form += kCrLf;
      at = 0;
    }
    for (char c : st.current) {
      form += c;
      if (c == '\r' || c == '\n') {
        at = 0;
      } else if (static_cast<unsigned char>(c) >= 32 && ++at == 80) {
        form += kCrLf;
        at = 0;
      }
    }
    form += kCrLf;
  }
  return form;
}

// The capturing printer, checking how the channel uses it and every form it
// takes whole against the dialogue's state at that moment.
class CheckedPrinter : public testing_support::CapturingSink {
 public:
  explicit CheckedPrinter(std::vector<std::string> list_lines) : lines_(std::move(list_lines)) {
    for (auto& l : lines_) l.resize(std::min(l.size(), kLongestLine));
  }
  const kirjuri::State* state = nullptr;

  // Call `call` fails with `number` (the first `kept` bytes of a write reach
  // the paper); when `stays`, every call after it fails too.
  void fail(int call, int number, std::size_t kept, bool stays) {
    fail_call(call, number, kept);
    broken_after_ = stays ? call : 0;
    number_ = number;
  }

  void open() override {
    require(!open_, "the printer is opened only while it is closed");
    still_broken();
    CapturingSink::open();
    open_ = true;
  }
  void write(std::string_view bytes) override {
    require(open_, "the printer is written only while it is open");
    still_broken();
    CapturingSink::write(bytes);
    require_form(bytes);
  }
  void close() override {
    require(open_, "the printer is closed only while it is open");
    open_ = false;  // closed even when its close fails
    still_broken();
    CapturingSink::close();
  }

 private:
  void still_broken() {
    if (broken_after_ != 0 && ++calls_ > broken_after_) throw kit::Failure{number_};
  }

  void require_form(std::string_view bytes) const {
    const kirjuri::State& st = *state;
    require(kit::lenient(st.line_text) < st.form.lines,
            "a form is printed only with a line below the page length", st.line_text);
    require(kit::lenient(st.column_text) <= 70, "a form is printed only with a column of at most 70",
            st.column_text);
    if (st.mode == kirjuri::FormMode::kAlignment) {
      require(st.current == kSample, "an alignment page carries the sample reference", st.current);
    } else {
      require(st.mode == kirjuri::FormMode::kNormal, "a form is a normal form or an alignment page");
      require(std::find(lines_.begin(), lines_.end(), st.current) != lines_.end(),
              "a form's reference is a line of the list file", st.current);
    }
    require(bytes == expected_form(st), "a form is exactly the form of the layout rule", bytes);
  }

  std::vector<std::string> lines_;
  bool open_ = false;
  int broken_after_ = 0, number_ = 0, calls_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDir scratch;
  if (size < kHeader) return 0;
  const fuzz::ScratchDir::Inside inside(scratch);
  std::string_view key_bytes;
  const std::string list = plant(data, size, &key_bytes);
  const fuzz::Descriptors descriptors;
  {
    kit::BreakFlag brk;
    fuzz::StepBudget budget;
    fuzz::FuzzKeys keys(key_bytes, brk, budget);
    fuzz::CheckingPresenter presenter(budget);
    kit::Console console(keys, presenter, brk);
    CheckedPrinter printer(fuzz::lines_of(list));
    if (data[2] != 0) printer.fail(data[2], kFailures[(data[3] & 0x7f) % 6], data[4], data[3] & 0x80);
    kit::FailureCauses causes;
    kirjuri::Dialogue dialogue(console, printer, causes);
    printer.state = &dialogue.state();
    keys.on_answer = [&] { descriptors.require_at_most_one(); };
    fuzz::run_dialogue(dialogue, console);
    presenter.require_ended(console.screen());
  }
  descriptors.require_none();
  if ((data[0] & 3u) != 2) require(fuzz::bytes_of(kListFile) == list, "the list file is never changed");
  return 0;
}
