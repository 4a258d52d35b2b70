// kirjuri's dialogue points of the setup and the print run (the recovery's
// are in recovery.cpp). Every question is read with the line editor;
// "Esc" goes back to the start point. From the end of a successful list-file
// check to the next start point every failure (the printer, the list file,
// a number beyond range, the user stop in a continuous run) goes to the
// recovery screen.
#include "kirjuri/dialogue.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "kit/channels/close_all.h"
#include "kit/model/answers.h"
#include "kit/model/colours.h"
#include "kit/model/cp437.h"
#include "kit/model/failure.h"
#include "kit/screens/line_editor.h"
#include "kit/screens/line_reading.h"
#include "kit/screens/quit_question.h"
#include "kit/model/numbers.h"
#include "kit/model/program_end.h"
#include "kit/system/waiter.h"
#include "kirjuri/form_page.h"
#include "kirjuri/title.h"

namespace kirjuri {
namespace {

using kit::kBlue;
using kit::kEscAnswer;
using kit::kWhite;

// The form menu's rows, one a form type: "1 - Jatkolomake, 12 tuumaa".
std::vector<std::string> form_rows() {
  std::vector<std::string> rows;
  for (const FormType& t : form_types())
    rows.push_back(kit::cp437(std::to_string(t.number) + " - " + std::string(t.menu_text)));
  return rows;
}

// Screen texts, converted once from the source's UTF-8 to code page 437.
struct Texts {
  std::string form_heading = kit::cp437("    Lomakevalinta:");
  std::vector<std::string> forms = form_rows();
  std::string choose_form = kit::cp437("Valitse vaihtoehdon numero ");
  std::string path_prompt = kit::cp437("Viitenumerotiedoston polku ja nimi: ");
  std::string bad_path = kit::cp437("Virheellinen tiedostonimi tai polku. Paina Enter ");
  std::string line_prompt = kit::cp437("Anna rivi, jolle viite tulostetaan: ");
  std::string line_refused = kit::cp437("Sivun pituus ei riitä. Paina Enter ");
  std::string column_prompt = kit::cp437("Viitenumeron sarake...............: ");
  std::string column_refused = kit::cp437("Sallittu arvo enintään 70. Paina Enter ");
  std::string print_file = kit::cp437("    T - Tulosta viitetiedosto ");
  std::string print_alignment = kit::cp437("Enter - Tulosta kohdistussivu rivinumeroin");
  std::string choose_action = kit::cp437("        Valitse toiminta ");
  std::string searching = kit::cp437("Etsin viitettä ");
  std::string not_found_before = kit::cp437("Viitettä ");
  std::string not_found_after = kit::cp437(" ei löytynyt. Paina Enter ");
  std::string printing_page = kit::cp437("Tulostaa sivun ");
  std::string print_mode = kit::cp437("           TULOSTUSTAPA");
  std::string page_at_a_time = kit::cp437("Enter - Tulosta sivu kerrallaan ");
  std::string to_the_end = kit::cp437("    T - Tulosta tiedosto loppuun asti");
  std::string stop_printing = kit::cp437("  Esc - Lopeta tulostaminen");
  std::string choose_mode = kit::cp437("          Valitse tulostustapa ");
  std::string esc_stops_row = kit::cp437("        Esc keskeyttää tulostuksen         ");
  std::string esc_stops = kit::cp437("        Esc keskeyttää tulostuksen ");
};

const Texts& texts() {
  static const Texts t;
  return t;
}

// The reference printed on the alignment page.
const std::string kSampleReference = "123456789012345678";

// The longest line of a list file that is printed whole: a reference is a
// few dozen characters, and a file without line ends (a binary file, say)
// must not fill the memory. The rest of a longer line is read past.
constexpr std::size_t kLongestLine = 1024;

// In a continuous run Esc also ends a wait (for the printer, for the list
// file's next line): the run stops with the user stop, as at the look
// before each form. Watched for the life of this.
class StopWatch {
 public:
  StopWatch(kit::Console& console, bool on) : console_(console) { console_.watch_for_stop(on); }
  ~StopWatch() { console_.watch_for_stop(false); }
  StopWatch(const StopWatch&) = delete;
  StopWatch& operator=(const StopWatch&) = delete;

 private:
  kit::Console& console_;
};

// The highest reference column the prompt takes.
constexpr double kMostColumns = 70;

// The first half of kirjuri's location codes in the failure report.
constexpr unsigned kLocationSegment = 0x2C4D;

}  // namespace

Dialogue::Dialogue(kit::Console& console, FormSink& printer, kit::FailureCauses& causes)
    : console_(console),
      printer_(printer),
      list_file_(console, &causes),
      loop_(console, "KIRJURI", kLocationSegment) {}

void Dialogue::end_program() { throw kit::ProgramEnd{}; }

void Dialogue::blank(int row, int col, int count) {
  console_.move_cursor(row, col);
  // A row's worth of blanks needs no text of its own (three a form of a
  // continuous run).
  static const std::string kRow(kit::Screen::kCols, ' ');
  if (count >= 0 && count <= kit::Screen::kCols)
    console_.write(std::string_view(kRow).substr(0, static_cast<std::size_t>(count)), true);
  else
    console_.write(kit::Console::repeat(count, ' '), true);
}

void Dialogue::run() {
  // Program start: the colour mode flag is always 1 here, and the whole
  // screen but row 25 turns blue.
  state_.colour_flag = 1;
  console_.set_colours(kWhite, kBlue);
  console_.clear_viewport();
  loop_.run(Point::kStart, [this](Point point) { return step(point); });
}

Point Dialogue::step(Point point) {
  switch (point) {
    case Point::kStart: return start();
    case Point::kFormMenu: return form_menu();
    case Point::kQuit: return quit();
    case Point::kPathPrompt: return path_prompt();
    case Point::kFileNameHandler: return file_name_handler();
    case Point::kLinePrompt: return line_prompt();
    case Point::kColumnPrompt: return column_prompt();
    case Point::kActionMenu: return action_menu();
    case Point::kRunStart: return run_start();
    case Point::kRunEntry: return run_entry();
    case Point::kFormLoop: return form_loop();
    case Point::kRecovery: return recovery();
    case Point::kRecoveryQuestion: return recovery_question();
  }
  return Point::kStart;
}

// ---- printer setup -----------------------------------------------------

Point Dialogue::start() {
  loop_.disarm(Point::kStart);
  console_.set_viewport(1, 23);
  kit::draw_title(console_, state_.colour_flag, title());
  return Point::kFormMenu;
}

Point Dialogue::form_menu() {
  // Written over the same rows each time, without clearing: an earlier
  // answer stays visible behind the prompt until it is typed over.
  const Texts& t = texts();
  console_.move_cursor(12, 20);
  console_.write(t.form_heading, true);
  for (std::size_t i = 0; i < t.forms.size(); ++i) {
    console_.move_cursor(14 + static_cast<int>(i), 20);
    console_.write(t.forms[i], true);
  }
  console_.move_cursor(19, 20);
  console_.write(t.choose_form);
  kit::read_answer(console_, state_.form_choice);
  if (state_.form_choice == kEscAnswer) return Point::kQuit;
  state_.form_choice = state_.form_choice.substr(0, 1);
  const FormType* type =
      state_.form_choice.empty() ? nullptr : form_type(state_.form_choice[0] - '0');
  if (!type) return Point::kFormMenu;
  state_.form = *type;
  return Point::kPathPrompt;
}

Point Dialogue::quit() {
  if (kit::ask_to_quit(console_, {19, 20, 35, 20}, state_.scratch)) {
    kit::close_all(list_file_, &printer_);
    end_program();
  }
  return Point::kFormMenu;
}

Point Dialogue::path_prompt() {
  kit::draw_title(console_, state_.colour_flag, title());
  console_.move_cursor(12, 5);
  console_.write(texts().path_prompt);
  kit::read_answer(console_, state_.list_path);
  if (state_.list_path == kEscAnswer) return Point::kStart;
  // The list-file check: the file can be opened for reading. A list file
  // that a run left open is closed first.
  failures_.arm(Point::kFileNameHandler);
  kit::close_all(list_file_, &printer_);
  list_file_.open_read(state_.list_path);
  kit::close_all(list_file_, &printer_);
  failures_.arm(Point::kRecovery);
  return Point::kLinePrompt;
}

Point Dialogue::file_name_handler() {
  blank(12, 5, 53);
  console_.move_cursor(12, 5);
  console_.write(texts().bad_path);
  state_.scratch = kit::read_plain_line(console_);
  blank(12, 5, 53);
  return failures_.continue_at(Point::kPathPrompt);
}

void Dialogue::refuse(int row, const std::string& message) {
  blank(row, 5, 50);
  console_.move_cursor(row, 5);
  console_.write(message);
  kit::read_answer(console_, state_.scratch);
  blank(row, 5, 50);
}

Point Dialogue::line_prompt() {
  console_.move_cursor(13, 5);
  console_.write(texts().line_prompt);
  kit::read_answer(console_, state_.line_text);
  if (state_.line_text == kEscAnswer) return Point::kStart;
  if (kit::lenient(state_.line_text) < state_.form.lines) return Point::kColumnPrompt;
  refuse(13, texts().line_refused);
  return Point::kLinePrompt;
}

Point Dialogue::column_prompt() {
  console_.move_cursor(14, 5);
  console_.write(texts().column_prompt);
  kit::read_answer(console_, state_.column_text);
  if (state_.column_text == kEscAnswer) return Point::kStart;
  if (kit::lenient(state_.column_text) <= kMostColumns) return Point::kActionMenu;
  refuse(14, texts().column_refused);
  return Point::kColumnPrompt;
}

Point Dialogue::action_menu() {
  kit::draw_title(console_, state_.colour_flag, title());
  console_.move_cursor(14, 20);
  console_.write(texts().print_file);
  console_.move_cursor(16, 20);
  console_.write(texts().print_alignment);
  console_.move_cursor(19, 20);
  console_.write(texts().choose_action);
  kit::read_answer(console_, state_.scratch);
  if (state_.scratch == kEscAnswer) return Point::kStart;
  if (kit::upper(state_.scratch) == "T") return Point::kRunStart;
  if (state_.scratch.empty()) {
    state_.mode = FormMode::kAlignment;
    state_.current = kSampleReference;
    print_form();
  }
  return Point::kActionMenu;
}

void Dialogue::print_form() {
  const StopWatch watch(console_, state_.print_mode == PrintMode::kToTheEnd);
  try {
    form_page(printer_, state_.current, state_.line_text, state_.column_text, state_.form,
              state_.mode);
  } catch (const kit::Failure&) {
    origin_ = StopOrigin::kPrinter;
    throw;
  }
}

template <class Step>
auto Dialogue::on_list_file(Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const kit::Failure&) {
    origin_ = StopOrigin::kListFile;
    throw;
  }
}

// ---- print run ---------------------------------------------------------

Point Dialogue::run_start() {
  state_.continue_from.clear();
  return Point::kRunEntry;
}

Point Dialogue::run_entry() {
  failures_.arm(Point::kRecovery);
  kit::draw_title(console_, state_.colour_flag, title());
  state_.mode = FormMode::kNormal;
  state_.print_mode = PrintMode::kFormByForm;
  state_.page = 0;
  on_list_file([&] {
    list_file_.open_read(state_.list_path);
    if (!state_.continue_from.empty()) search();
  });
  if (not_found()) return Point::kStart;
  return Point::kFormLoop;
}

void Dialogue::search() {
  console_.move_cursor(16, 20);
  console_.write(texts().searching);
  console_.write(state_.continue_from, true);
  // A long file takes a while: the search line is on the screen meanwhile.
  console_.present();
  // A line cut short is not the reference the user typed.
  if (list_file_.find_line(state_.continue_from, kLongestLine)) state_.current = state_.continue_from;
}

bool Dialogue::not_found() {
  if (!list_file_.eof()) return false;
  console_.clear_viewport();
  console_.move_cursor(12, 20);
  console_.write(texts().not_found_before);
  console_.write(state_.continue_from);
  console_.write(texts().not_found_after);
  state_.scratch = kit::read_plain_line(console_);
  kit::close_all(list_file_, &printer_);
  return true;
}

Point Dialogue::form_loop() {
  if (!on_list_file([&] { return next_line(); })) {
    kit::close_all(list_file_, &printer_);
    end_program();
  }
  return state_.print_mode == PrintMode::kFormByForm ? print_mode_menu() : continuous_screen();
}

bool Dialogue::next_line() {
  // A FIFO whose writer is silent, or a line that never ends, holds the
  // read as a printer that takes nothing holds a form.
  const StopWatch watch(console_, state_.print_mode == PrintMode::kToTheEnd);
  if (list_file_.eof()) return false;
  state_.current = list_file_.read_file_line(kLongestLine);
  return true;
}

Point Dialogue::print_mode_menu() {
  const Texts& t = texts();
  state_.page += 1;
  console_.move_cursor(12, 55);
  console_.write(t.printing_page);
  console_.write_number(state_.page, true);
  const std::pair<int, const std::string*> rows[] = {
      {12, &t.print_mode}, {14, &t.page_at_a_time}, {15, &t.to_the_end}, {16, &t.stop_printing},
  };
  for (const auto& [row, text] : rows) {
    console_.move_cursor(row, 20);
    console_.write(*text, true);
  }
  console_.move_cursor(18, 20);
  console_.write(t.choose_mode);
  kit::read_answer(console_, state_.scratch);
  if (state_.scratch == kEscAnswer) {
    kit::close_all(list_file_, &printer_);
    return Point::kStart;
  }
  if (state_.scratch.empty()) {
    print_form();
  } else if (kit::upper(state_.scratch) == "T") {
    state_.print_mode = PrintMode::kToTheEnd;
    print_form();
  }
  return Point::kFormLoop;
}

Point Dialogue::continuous_screen() {
  blank(14, 20, 43);
  console_.move_cursor(16, 20);
  console_.write(texts().esc_stops_row, true);
  blank(17, 20, 43);
  blank(18, 20, 43);
  console_.move_cursor(16, 20);
  console_.write(texts().esc_stops);
  // One key from the keyboard buffer before each form: Esc stops the run,
  // as it stops a wait for the printer or the list file.
  state_.scratch = console_.read_key();
  if (kit::Console::is_stop_key(state_.scratch)) kit::throw_if_stopped(kit::WaitEnd::kStop);
  // The screen is on the terminal while a slow printer takes the form.
  console_.present();
  print_form();
  return Point::kFormLoop;
}

}  // namespace kirjuri
