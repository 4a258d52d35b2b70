// The form page output. The counters are whole numbers compared with the
// single-precision reference line, so a fractional or out-of-range line
// simply matches no line of the form.
#include "kirjuri/form_page.h"

#include <algorithm>
#include <cmath>

#include "kit/model/numbers.h"

namespace kirjuri {

void form_page(FormChannel& printer, const std::string& reference,
               const std::string& line_text, const std::string& column_text,
               const FormType& form, FormMode mode) {
  const float line = kit::to_single(kit::lenient(line_text));
  const float column = kit::to_single(kit::lenient(column_text));
  const float last = static_cast<float>(form.lines);
  const bool alignment = mode == FormMode::kAlignment;
  // The blanks go as one item: the reference line starts at column 0, where
  // the fit rule does not apply, so this is the same as one blank at a time.
  // The column prompt allows at most 70; the cap only keeps a wild value
  // from a direct caller within memory.
  constexpr float kMostBlanks = 1e6f;
  const std::size_t count =
      column >= 1 ? static_cast<std::size_t>(std::floor(std::fmin(column, kMostBlanks))) : 0;
  // The blanks of a column within a row need no text of their own.
  static const std::string kRow(80, ' ');
  std::string wide;
  if (count > kRow.size()) wide.assign(count, ' ');
  const std::string_view blanks = count > kRow.size() ? std::string_view(wide) : std::string_view(kRow).substr(0, count);
  printer.begin_form({form, alignment, reference});
  // Below 2^24 every line number is exact in single precision, and a form
  // without line numbers is counted instead of walked: its lines are 1 to
  // its count, and the reference line is one of them when it is a whole
  // number among them. Empty lines go in runs.
  constexpr int kExact = 1 << 24;
  if (!alignment && form.lines < kExact) {
    const int lines = std::max(form.lines, 0);
    if (line >= 1 && line <= static_cast<float>(lines) && line == std::floor(line)) {
      const int at = static_cast<int>(line);
      printer.empty_lines(at - 1);
      printer.write(blanks);
      printer.write(reference, true);
      printer.empty_lines(lines - at);
    } else {
      printer.empty_lines(lines);
    }
    printer.end_form();
    return;
  }
  // The lines before the reference line, and those after it.
  int empty = 0;
  for (int i = 1; static_cast<float>(i) <= last; ++i) {
    if (static_cast<float>(i) == line) {
      printer.empty_lines(empty);
      empty = 0;
      printer.write(blanks);
      printer.write(reference, true);
    } else if (alignment) {
      printer.write_number(static_cast<float>(i));
    } else {
      ++empty;
    }
  }
  printer.empty_lines(empty);
  printer.end_form();
}

}  // namespace kirjuri
