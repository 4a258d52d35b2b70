// The causes of a session's failures, collected in one place: the printer
// sinks and file number 1 add the cause of each failure as it happens (the
// system's words for an errno, or the printer's own), and the program names
// them below its last screen when it ends:
//
//   kirjuri: printer /dev/usb/lp0: out of paper
//   laskuri: file KOKO.TXT: No space left on device
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kit {

// One failure's cause: its number, what failed and why.
struct FailureCause {
  int number;           // the failure it came with
  std::string subject;  // "printer /dev/lp0", "file KOKO.TXT"
  std::string words;    // "No space left on device", "out of paper"

  // "<subject>: <words>".
  std::string line() const { return subject + ": " + words; }
};

class FailureCauses {
 public:
  // Keeps the cause unless one with the same line is kept already, so a
  // printer that fails the same way at every form is told once.
  void add(int number, std::string_view subject, std::string_view words);

  const std::vector<FailureCause>& all() const { return causes_; }
  // The line of each cause, in the order they came.
  std::vector<std::string> lines() const;

 private:
  std::vector<FailureCause> causes_;
};

// `line` as the rows of a terminal `width` columns wide, broken between
// words: the first row starts with `lead` ("kirjuri: "), the rows after it
// are indented as far, so that the words stand under the words. A word
// longer than a row is broken where the row ends. Columns are counted in
// characters (UTF-8); a width of 0 leaves the line whole.
std::vector<std::string> wrapped(std::string_view lead, std::string_view line, std::size_t width);

// `text` with every control character (below 32, and 127) shown as '?', so
// that printed on a terminal it cannot move the cursor or change colours: a
// typed file name, a command's words and a setting come from outside.
std::string printable(std::string_view text);

}  // namespace kit
