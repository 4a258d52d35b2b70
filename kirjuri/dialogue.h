// kirjuri's dialogue: the printer setup (form menu, list-file path with its
// check and the file-name handler, reference line and column, the action
// menu with the alignment page), the print run over the reference list file
// (run entry point, search, not-found test, form loop, print mode menu,
// continuous screen), and the recovery handler after a printer failure.
#pragma once

#include <string>

#include "kit/channels/console.h"
#include "kit/channels/list_file.h"
#include "kit/model/failure_causes.h"
#include "kirjuri/pages/form_types.h"
#include "kit/model/printer_side.h"
#include "kit/screens/dialogue_loop.h"
#include "kirjuri/form_page.h"
#include "kirjuri/printer/form_channel.h"
#include "kirjuri/recovery_words.h"

namespace kirjuri {

// The dialogue points. Each is one function that returns the next.
enum class Point {
  kStart,
  kFormMenu,
  kQuit,
  kPathPrompt,
  kFileNameHandler,
  kLinePrompt,
  kColumnPrompt,
  kActionMenu,
  kRunStart,
  kRunEntry,
  kFormLoop,
  kRecovery,
  kRecoveryQuestion,
};

// How the run goes on from form to form: the print mode menu before each
// ("Enter - Tulosta sivu kerrallaan"), or to the end of the file without
// asking ("T - Tulosta tiedosto loppuun asti"), where Esc stops it.
enum class PrintMode { kFormByForm, kToTheEnd };

// The program-wide values of kirjuri.
struct State {
  int colour_flag = 1;
  std::string form_choice;
  FormType form;             // the chosen form type (number 0 until then)
  std::string list_path;     // as typed
  std::string line_text;     // the reference line answer as typed
  std::string column_text;   // the reference column answer as typed
  FormMode mode = FormMode::kNormal;  // of the form printed next
  std::string current;       // the reference printed next
  std::string continue_from; // run behind this reference when not empty
  PrintMode print_mode = PrintMode::kFormByForm;
  // The print mode menus shown in this run, counted as the single-precision
  // number the menu shows in its print form ("Tulostaa sivun  17 ").
  float page = 0;
  std::string scratch;
};

class Dialogue {
 public:
  // `printer` is where the printer channel's bytes go; `causes` gets the
  // cause of every failure of the list file.
  Dialogue(kit::Console& console, FormSink& printer, kit::FailureCauses& causes);

  // Runs kirjuri from its program start to its end (throws kit::ProgramEnd).
  [[noreturn]] void run();

  const State& state() const { return state_; }
  // File number 1: the list file being printed.
  const kit::ListFile& list_file() const { return list_file_; }

 private:
  Point step(Point point);
  Point start();
  Point form_menu();
  Point quit();
  Point path_prompt();
  Point file_name_handler();
  Point line_prompt();
  Point column_prompt();
  Point action_menu();
  Point run_start();
  Point run_entry();
  Point form_loop();
  Point recovery();
  Point recovery_question();

  void search();
  // The not-found screen when the list file is exhausted; false otherwise.
  bool not_found();
  // The next line of the list file into the current reference; false at
  // the end of the data.
  bool next_line();
  // One line of the run: the print mode menu or the continuous screen.
  Point print_mode_menu();
  Point continuous_screen();
  void print_form();
  // The list file's operations of a run, a failure of which the recovery
  // screen names as the list file's.
  template <class Step>
  auto on_list_file(Step step) -> decltype(step());
  // The recovery screen's row 19: what the printer side knows now.
  void show_printer_side();
  // While the recovery question waits: what the printer side learns.
  void recovery_tick();
  // The message of a refused prompt answer at (row, 5), then a wait.
  void refuse(int row, const std::string& message);
  void blank(int row, int col, int count);
  [[noreturn]] void end_program();

  kit::Console& console_;
  FormChannel printer_;
  kit::ListFile list_file_;
  kit::DialogueLoop<Point> loop_;
  kit::FailureHandling<Point>& failures_ = loop_.failures();
  State state_;
  bool drop_typeahead_ = false;  // the recovery question is shown for the first time
  StopOrigin origin_ = StopOrigin::kOther;  // where the failure at hand came from
  kit::PrinterSide side_;                   // the printer side's word on the recovery screen
  std::string notice_;                      // the recovery screen's notice line
  std::string side_line_;                   // row 19 as shown
};

}  // namespace kirjuri
