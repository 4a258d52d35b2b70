// kirjuri's recovery after a printer failure, a failure of the list file or
// the user stop: the printer side settled around the question, the screen's
// notice and printer-side line, and the reference to go on from.
#include "kirjuri/dialogue.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "kit/channels/close_all.h"
#include "kit/model/answers.h"
#include "kit/model/cp437.h"
#include "kit/screens/line_editor.h"
#include "kit/screens/title.h"
#include "kirjuri/title.h"

namespace kirjuri {
namespace {

using kit::kEscAnswer;

// While the recovery question waits for the clerk, the printer side is
// asked this often, for at most the budget each time, what more it knows.
constexpr std::chrono::milliseconds kSideEvery{500};
constexpr std::chrono::milliseconds kSideBudget{300};
// The row and column of the printer side's line.
constexpr int kSideRow = 19;
constexpr int kSideColumn = 15;

}  // namespace

Point Dialogue::recovery() {
  // Whatever stopped the run, nothing it handed to the printer may come out
  // behind this screen unknown: the user continues behind the last form on
  // paper. What the printer side cannot end at once it goes on ending while
  // the question waits, and the screen tells what is still to come.
  printer_.cancel();
  side_ = printer_.settle(std::chrono::milliseconds(0));
  notice_ = recovery_notice(std::exchange(origin_, StopOrigin::kOther), failures_.current().number, side_.cause);
  kit::draw_title(console_, state_.colour_flag, title());
  side_line_.clear();
  drop_typeahead_ = true;
  return Point::kRecoveryQuestion;
}

void Dialogue::show_printer_side() {
  const std::string line = printer_side_line(side_);
  if (line == side_line_) return;
  // Over what it showed before; the cursor goes back where it was, so that
  // the answer being typed is not disturbed.
  const int row = console_.screen().cursor_row(), column = console_.cursor_column();
  std::string shown = line;
  shown.resize(std::max(line.size(), side_line_.size()), ' ');
  console_.move_cursor(kSideRow, kSideColumn);
  console_.write(shown);
  console_.move_cursor(row, column);
  side_line_ = line;
}

void Dialogue::recovery_tick() {
  if (side_.settled()) return;
  side_ = printer_.settle(kSideBudget);
  show_printer_side();
}

Point Dialogue::recovery_question() {
  // The screen's texts, converted once from the source's UTF-8 to code page
  // 437.
  static const std::string kCheckLast = kit::cp437("Tarkista viite viimeisestä onnistuneesta tulostuksesta."),
                           kPowerCycle = kit::cp437("Katkaise virta tulostimesta ja kytke uudelleen"),
                           kContinueFrom = kit::cp437("Anna viitenumero, josta haluat jatkaa ");
  console_.move_cursor(8, 20);
  console_.write(notice_);
  show_printer_side();
  blank(16, 15, 39);
  console_.move_cursor(14, 15);
  console_.write(kCheckLast, true);
  console_.move_cursor(15, 15);
  console_.write(kPowerCycle, true);
  console_.move_cursor(17, 15);
  console_.write(kContinueFrom);
  if (drop_typeahead_) {
    // Keys typed before the question was on the screen (a second Esc that
    // meant to stop the run) never answer it.
    drop_typeahead_ = false;
    console_.present();
    console_.drop_typeahead();
  }
  {
    struct Ticks {
      kit::Console& console;
      Ticks(kit::Console& c, Dialogue& d) : console(c) {
        console.while_waiting([&d] { d.recovery_tick(); }, kSideEvery);
      }
      ~Ticks() { console.while_waiting({}, {}); }
    } ticks(console_, *this);
    kit::read_answer(console_, state_.scratch);
  }
  // Esc leaves the list file open: the next list-file check or the end of
  // the program closes it.
  if (state_.scratch == kEscAnswer) return failures_.continue_at(Point::kStart);
  if (state_.scratch.empty()) return Point::kRecoveryQuestion;
  state_.continue_from = state_.scratch;
  kit::close_all(list_file_, &printer_);
  return failures_.continue_at(Point::kRunEntry);
}

}  // namespace kirjuri
