// The title screen: the box on rows 2-6, the notice line on row 8, and the
// rules on row 10 and on the program's lower rule row.
#include "kit/screens/title.h"

#include <array>

#include "kit/model/answers.h"
#include "kit/model/colours.h"
#include "kit/channels/console.h"
#include "kit/model/cp437.h"

namespace kit {
namespace {

constexpr int kBoxColumn = 20;

// Converted on the first call and then kept for the whole run, so the pointers draw_title takes to
// these rows stay valid.
const std::array<std::string, 4>& box_rows() {
  static const std::array<std::string, 4> rows = {
      cp437(" ┌──────────────────────────────┐"),
      cp437(" │  P A N K K I S I I R R O N   │"),
      cp437(" │    V I I T E N U M E R O     │"),
      cp437(" └──────────────────────────────┘"),
  };
  return rows;
}

}  // namespace

const std::string& notice_line() {
  static const std::string line = cp437("    Esc palaa alkuun");
  return line;
}

void draw_title(Console& console, int colour_flag, const TitleVariant& variant) {
  const auto& box = box_rows();
  // The variant's subtitle goes in before the bottom edge. Each write below ends its line, so the
  // loop steps down by itself from row 2: top edge 2, texts 3 and 4, subtitle 5, bottom edge 6.
  const std::array<const std::string*, 5> rows = {&box[0], &box[1], &box[2], &variant.subtitle,
                                                  &box[3]};
  console.clear_viewport();
  if (colour_flag == 1) console.set_colours(kBrightWhite, kBlue);
  console.move_cursor(2, kBoxColumn);
  for (const std::string* row : rows) {
    // nullopt keeps the row that the last line end reached; only the column is set again.
    console.move_cursor(std::nullopt, kBoxColumn);
    console.write(*row, true);
  }
  // Ends the bright white of the box before anything else is written.
  if (colour_flag == 1) console.set_colours(kWhite, kBlue);
  console.move_cursor(std::nullopt, kBoxColumn);
  console.write("", true);
  console.move_cursor(8, kBoxColumn);
  console.write(notice_line(), true);
  if (colour_flag == 1) console.set_colours(kWhite, kBlue);
  console.move_cursor(10, 1);
  console.write(rule(), true);
  console.move_cursor(variant.lower_rule_row, 1);
  console.write(rule(), true);
}

}  // namespace kit
