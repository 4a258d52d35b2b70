// laskuri's dialogue points. Every question but the destination question is
// read with the line editor; "Esc" goes back to the start point.
#include "laskuri/dialogue.h"

#include "kit/payments/reference.h"
#include "laskuri/title.h"
#include "kit/channels/close_all.h"
#include "kit/model/answers.h"
#include "kit/model/colours.h"
#include "kit/model/cp437.h"
#include "kit/screens/line_editor.h"
#include "kit/screens/line_reading.h"
#include "kit/screens/quit_question.h"
#include "kit/model/numbers.h"
#include "kit/model/program_end.h"

namespace laskuri {
namespace {

// Screen texts, converted once from the source's UTF-8 to code page 437.
struct Texts {
  std::string first_prompt = kit::cp437("Anna ensimmäinen viitenumero..: ");
  std::string last_prompt = kit::cp437("Anna viimeinen viitenumero....: ");
  std::string too_many = kit::cp437("Lukumäärä ei saa olla suurempi kuin 32000. Paina Enter ");
  std::string not_greater = kit::cp437("Viimeisen tulee olla suurempi. Paina Enter");
  std::string label_first = kit::cp437("Alkunumero...........: ");
  std::string label_last = kit::cp437("Loppunumero..........: ");
  std::string label_count = kit::cp437("Viitteiden määrä kpl.: ");
  std::string label_destination = kit::cp437("Tulostus.............: ");
  std::string confirm = kit::cp437("Ok ? (k/e) ");
  std::string writing = kit::cp437("Tulostan viitenumerot tiedostoon. Hetkinen..");
  std::string file_prompt = kit::cp437("Anna tiedoston nimi...........: ");
  std::string exists = kit::cp437("Tiedosto on olemassa. Jatketaanko (k/e) ? ");
  std::string bad_name = kit::cp437("Virheellinen tiedostonimi. Paina Enter ");
  std::string can_print = kit::cp437("Voit tulostaa tiedoston ");
  std::string printer_program = kit::cp437("viitesiirtolomakkeelle ohjelmalla KIRJURI");
};

const Texts& texts() {
  static const Texts t;
  return t;
}

using kit::kBlue;
using kit::kBrightWhite;
using kit::kLightRed;
using kit::kWhite;
using kit::kYellow;
using kit::is_no;
using kit::is_yes;
using kit::kEscAnswer;
using kit::kScreenDevice;

const std::string kScreen = "RUUDULLE";

// The first half of laskuri's location codes in the failure report.
constexpr unsigned kLocationSegment = 0x1A2B;

}  // namespace

Dialogue::Dialogue(kit::Console& console, kit::FailureCauses& causes)
    : console_(console), list_file_(console, &causes), loop_(console, "LASKURI", kLocationSegment) {}

void Dialogue::colours(int fg, int bg) {
  if (state_.colour_flag == 1) console_.set_colours(fg, bg);
}

// The questions below the first are placed from the current row, so an
// answer that wrapped past column 80 moves them down: column 10 of the
// current row, the empty text line ended, then column 10 of the next row.
void Dialogue::next_row_at_column_10() {
  console_.move_cursor(std::nullopt, 10);
  console_.write("", true);
  console_.move_cursor(std::nullopt, 10);
}

void Dialogue::end_program() { throw kit::ProgramEnd{}; }

void Dialogue::run() {
  // Program start: the colour detection, then the start point.
  state_.colour_flag = detect_colours(console_);
  loop_.run(Point::kStart, [this](Point point) { return step(point); });
}

Point Dialogue::step(Point point) {
  switch (point) {
    case Point::kStart: return start();
    case Point::kFirstBase: return first_base();
    case Point::kQuit: return quit();
    case Point::kLastBase: return last_base();
    case Point::kRunChecks: return run_checks();
    case Point::kDestination: return destination();
    case Point::kFileName: return file_name();
    case Point::kSummary: return summary();
    case Point::kConfirm: return confirm();
    case Point::kRunStart: return run_start();
    case Point::kExistence: return existence();
    case Point::kOverwrite: return overwrite();
    case Point::kExistenceHandler: return existence_handler();
    case Point::kGeneration: return generation();
    case Point::kBadNameHandler: return bad_name_handler();
    case Point::kLastScreen: last_screen();
  }
  return Point::kStart;
}

Point Dialogue::start() {
  loop_.disarm(Point::kStart);
  state_.destination.clear();
  console_.set_viewport(1, 23);
  kit::draw_title(console_, state_.colour_flag, title());
  return Point::kFirstBase;
}

Point Dialogue::first_base() {
  console_.move_cursor(12, 10);
  console_.write(texts().first_prompt);
  kit::read_answer(console_, state_.first_base);
  if (state_.first_base == kEscAnswer || state_.first_base.empty()) return Point::kQuit;
  return Point::kLastBase;
}

Point Dialogue::quit() {
  if (kit::ask_to_quit(console_, {12, 10, 45, 20}, state_.scratch)) {
    kit::close_all(list_file_);
    end_program();
  }
  return Point::kStart;
}

Point Dialogue::last_base() {
  next_row_at_column_10();
  console_.write(texts().last_prompt);
  kit::read_answer(console_, state_.last_base);
  if (state_.last_base == kEscAnswer || state_.last_base.empty()) return Point::kStart;
  return Point::kRunChecks;
}

Point Dialogue::refuse_count() {
  console_.clear_viewport();
  console_.move_cursor(14, 10);
  console_.write(texts().too_many);
  state_.scratch = kit::read_plain_line(console_);
  return Point::kStart;
}

Point Dialogue::run_checks() {
  try {
    state_.run_count = kit::run_count(state_.first_base, state_.last_base);
  } catch (const kit::Failure&) {
    // A value beyond the single range cannot be counted: refused like a
    // run that is too long, instead of ending the program on a typing slip.
    return refuse_count();
  }
  if (state_.run_count > 32000) return refuse_count();
  if (state_.run_count < 1) {
    console_.clear_viewport();
    console_.move_cursor(14, 20);
    console_.write(texts().not_greater);
    kit::read_answer(console_, state_.scratch);
    return Point::kStart;
  }
  return Point::kDestination;
}

Point Dialogue::destination() {
  next_row_at_column_10();
  console_.write("Tulostus ");
  colours(kBrightWhite, kBlue);
  console_.write("R");
  colours(kWhite, kBlue);
  console_.write("uudulle/");
  colours(kBrightWhite, kBlue);
  console_.write("T");
  colours(kWhite, kBlue);
  console_.write("iedostoon..: ");
  state_.destination_key.clear();
  for (;;) {
    const std::string upper = kit::upper(state_.destination_key);
    if (upper == "R" || upper == "T" || kit::is_esc_key(state_.destination_key)) break;
    state_.destination_key = console_.next_key();
  }
  if (kit::is_esc_key(state_.destination_key)) return Point::kStart;
  state_.destination = kit::upper(state_.destination_key);
  console_.write(state_.destination, true);
  if (state_.destination[0] == 'R') {
    state_.destination = "Ruudulle";
    state_.destination = kit::upper(state_.destination);
    return Point::kSummary;
  }
  return Point::kFileName;
}

Point Dialogue::file_name() {
  next_row_at_column_10();
  console_.write(texts().file_prompt);
  kit::read_answer(console_, state_.destination);
  if (state_.destination == kEscAnswer) return Point::kStart;
  state_.destination = kit::upper(state_.destination);
  return Point::kSummary;
}

Point Dialogue::summary() {
  console_.clear_viewport();
  const std::string count_text = kit::trimmed_number_text(static_cast<float>(state_.run_count));
  colours(kWhite, kBlue);
  const std::pair<const std::string*, const std::string*> rows[] = {
      {&texts().label_first, &state_.first_base},
      {&texts().label_last, &state_.last_base},
      {&texts().label_count, &count_text},
      {&texts().label_destination, &state_.destination},
  };
  int row = 3;
  for (const auto& [label, value] : rows) {
    console_.move_cursor(row++, 20);
    console_.write(*label);
    colours(kYellow, kBlue);
    console_.write(*value, true);
    colours(kWhite, kBlue);
  }
  return Point::kConfirm;
}

Point Dialogue::confirm() {
  console_.move_cursor(8, 25);
  colours(kLightRed, kBlue);
  console_.write(texts().confirm);
  colours(kWhite, kBlue);
  kit::read_answer(console_, state_.scratch);
  if (state_.scratch == kEscAnswer) return Point::kStart;
  if (is_yes(state_.scratch)) return Point::kRunStart;
  if (is_no(state_.scratch)) return Point::kStart;
  return Point::kConfirm;
}

Point Dialogue::run_start() {
  console_.move_cursor(10, 1);
  console_.write(kit::rule(), true);
  console_.move_cursor(22, 1);
  console_.write(kit::rule(), true);
  console_.set_viewport(12, 21);
  found_nothing_ = false;
  if (state_.destination == kScreen) {
    state_.destination = kScreenDevice;
  } else {
    console_.move_cursor(14, 10);
    console_.write(texts().writing);
  }
  if (state_.destination != kScreenDevice) return Point::kExistence;
  return Point::kGeneration;
}

Point Dialogue::existence() {
  failures_.arm(Point::kExistenceHandler);
  list_file_.open_read(state_.destination);
  kit::close_all(list_file_);
  return Point::kOverwrite;
}

Point Dialogue::overwrite() {
  console_.move_cursor(16, 10);
  console_.write(texts().exists);
  kit::read_answer(console_, state_.scratch);
  if (state_.scratch == kEscAnswer) return Point::kStart;
  if (is_yes(state_.scratch)) {
    console_.move_cursor(16, 10);
    console_.write(kit::Console::repeat(47, ' '), true);
    return Point::kGeneration;
  }
  if (is_no(state_.scratch)) return Point::kStart;
  return Point::kOverwrite;
}

Point Dialogue::existence_handler() {
  // Only a missing file, a missing directory or a name that cannot exist
  // count as absent. A file that is there but cannot be read (no permission,
  // a directory, a failing disk) is asked about before anything replaces it.
  switch (failures_.current().number) {
    case kit::kFileNotFound:
    case kit::kBadFileName:
    case kit::kPathNotFound:
      found_nothing_ = true;
      return failures_.continue_at(Point::kGeneration);
    default:
      return failures_.continue_at(Point::kOverwrite);
  }
}

Point Dialogue::generation() {
  failures_.arm(Point::kBadNameHandler);
  const bool screen = state_.destination == kScreenDevice;
  // A file run does not touch the console until it ends: show the message
  // now, for a slow disk or network file system.
  if (!screen) console_.present();
  if (!found_nothing_) {
    list_file_.open_write(state_.destination);
  } else if (!list_file_.open_new(state_.destination)) {
    // Made new, the file is never made through a link: a name that is
    // there after all (a link to nothing, or one that came in between) is
    // a file that exists, and the user is asked first.
    failures_.arm(Point::kExistenceHandler);
    found_nothing_ = false;
    return Point::kOverwrite;
  }
  const std::string indent(19, ' ');
  const double limit = state_.run_count;
  std::string next_base, line;
  for (double counter = 1; counter <= limit; counter += 1) {
    list_file_.check_break();
    kit::check_digit(state_.first_base, state_.reference);
    if (!screen) {
      list_file_.write(state_.reference, true);
    } else if (console_.cursor_column() == 1) {
      // From column 1 the indent and the reference fit the row together, and
      // one write puts the same cells as two at half the cost.
      line.assign(indent).append(state_.reference);
      list_file_.write(line, true);
    } else {
      list_file_.write(indent);
      list_file_.write(state_.reference, true);
    }
    kit::successor(state_.first_base, next_base);
    state_.first_base.swap(next_base);
  }
  kit::close_all(list_file_);
  if (screen) end_program();
  return Point::kLastScreen;
}

Point Dialogue::bad_name_handler() {
  console_.clear_viewport();
  console_.move_cursor(12, 20);
  console_.write(texts().bad_name);
  kit::read_answer(console_, state_.scratch);
  // The destination that failed is closed on the way back, so that the next
  // run can open file number 1 again. Its own failure has been shown already.
  try {
    kit::close_all(list_file_);
  } catch (const kit::Failure&) {
  }
  return failures_.continue_at(Point::kStart);
}

void Dialogue::last_screen() {
  console_.set_viewport(1, 23);
  console_.move_cursor(16, 10);
  console_.write(texts().can_print);
  console_.write(state_.destination, true);
  console_.move_cursor(17, 10);
  console_.write(texts().printer_program, true);
  end_program();
}

}  // namespace laskuri
