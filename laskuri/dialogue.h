// laskuri's dialogue: from the start point through the run checks, the
// destination, the summary and the confirmation to the generation loop, and
// the file destination with its existence check, overwrite question,
// bad-name handler and last screen.
#pragma once

#include <string>

#include "kit/channels/console.h"
#include "kit/channels/list_file.h"
#include "kit/model/failure.h"
#include "kit/model/failure_causes.h"
#include "kit/screens/dialogue_loop.h"

namespace laskuri {

// The dialogue points. Each is one function that returns the next.
enum class Point {
  kStart,
  kFirstBase,
  kQuit,
  kLastBase,
  kRunChecks,
  kDestination,
  kFileName,
  kSummary,
  kConfirm,
  kRunStart,
  kExistence,
  kOverwrite,
  kExistenceHandler,
  kGeneration,
  kBadNameHandler,
  kLastScreen,
};

// The program-wide values of laskuri.
struct State {
  int colour_flag = 1;
  std::string first_base;   // as typed; the current base text during a run
  std::string last_base;    // as typed
  double run_count = 0;
  std::string destination_key;
  std::string destination;  // "RUUDULLE", the file name, then "SCRN:" for the screen
  std::string scratch;
  std::string reference;
};

class Dialogue {
 public:
  // `causes` gets the cause of every failure of the destination file.
  Dialogue(kit::Console& console, kit::FailureCauses& causes);

  // Runs laskuri from its program start to its end (throws kit::ProgramEnd).
  [[noreturn]] void run();

  const State& state() const { return state_; }

 private:
  Point step(Point point);
  Point start();
  Point first_base();
  Point quit();
  Point last_base();
  Point run_checks();
  Point destination();
  Point file_name();
  Point summary();
  Point confirm();
  Point run_start();
  Point existence();
  Point overwrite();
  Point existence_handler();
  Point generation();
  Point bad_name_handler();
  [[noreturn]] void last_screen();

  // Colour requests of the dialogue: made only when the colour mode flag is 1.
  void colours(int fg, int bg);
  void next_row_at_column_10();
  [[noreturn]] void end_program();
  // A message on a cleared print viewport, then back to the start point.
  Point refuse_count();

  kit::Console& console_;
  kit::ListFile list_file_;
  kit::DialogueLoop<Point> loop_;
  kit::FailureHandling<Point>& failures_ = loop_.failures();
  State state_;
  // The existence check found no file: the run makes a new one.
  bool found_nothing_ = false;
};

}  // namespace laskuri
