// The Linux terminal while a program runs, over ncursesw: the presenter
// (the screen model mirrored into curses cell by cell, frames at a bounded
// rate, the notice of a window too small) and the key source (wgetch, the
// bytes through the key decoder, waits in the kernel). Made and ended by
// run_on_terminal (terminal.cpp); with terminal_setup.cpp these are the only
// files that know curses.
//
// Coordinates: the model's rows 1-25 and columns 1-80 are curses' 0-24 and
// 0-79 of stdscr.
#pragma once

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "kit/channels/key_source.h"
#include "kit/channels/presenter.h"
#include "kit/model/break.h"
#include "kit/model/keys.h"
#include "kit/model/look.h"
#include "kit/model/screen.h"
#include "kit/terminal/terminal_setup.h"

namespace kit::terminal {

// The time for the frame rate, from the coarse clock: changed() looks at it
// on every write of a run (two a line), and the coarse clock costs a quarter
// of the precise one; its few milliseconds of resolution do not matter
// against a frame's 33.
std::chrono::nanoseconds frame_clock();

class Terminal final : public KeySource, public Presenter {
 public:
  Terminal(SCREEN* screen, BreakFlag& brk, Depth depth, bool utf8);

  // Read a key without waiting. While keys are not being typed (a long
  // run that looks for Esc before each form) the round through curses costs
  // five system calls; when the last look found nothing anywhere (curses,
  // the decoder and the keys waiting were empty), the terminal is not
  // looked at again within kKeyLook (a form of a continuous run takes a few
  // microseconds: a look at every one would cost more than its write), and
  // up to a frame after the full look one poll() of the terminal tells. The
  // full round runs at least once a frame, so a change of size during
  // output is seen within one.
  std::string poll() override;
  std::string wait() override { return next(true); }
  std::string wait_for(std::chrono::milliseconds most) override {
    return next(true, std::chrono::steady_clock::now() + most);
  }

  void present(const Screen& screen) override;
  void changed(const Screen& screen) override;
  // One bell for the beeps of one write: a terminal merges bells in a row.
  void beep(int count) override;

  // Ends curses and leaves the last screen on the normal screen, unless the
  // terminal is gone.
  void close(const Screen& last, const termios& before);

 private:
  bool gone() const { return brk_.get() == BreakKind::kHangup; }
  void hang_up() { brk_.raise(BreakKind::kHangup); }

  // The next key text. Blocking, it waits in the kernel until a key comes,
  // and gives up (empty) when a break came since the last frame or a break
  // that never waits is up; the closing steps of a keyboard break still get
  // their key.
  std::string next(bool block, std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);
  // A byte goes through the decoder; a key code that curses decoded cuts
  // whatever the decoder holds.
  void decode(int c);
  // The decoder's keys, one character each, to the keys waiting.
  bool queue(const std::string& keys);
  // After a change of size the terminal may have cut, reflowed or scrolled
  // what it showed, and curses' picture of it no longer holds: the whole
  // screen is drawn afresh.
  void resized();

  // Whether the terminal shows `screen` as it is: its last frame drew this
  // screen at its present count of changes, with the cursor where it is.
  bool shows(const Screen& screen) const;
  void draw(const Screen& screen);
  // The changed cells from (row, col) on that share its colours, in one
  // call with the window's attributes set to theirs (a call a cell costs
  // curses' checks of each character again); the column after them.
  int put_run(const Screen& screen, int row, int col);
  static attr_t attributes(const Look& look);
  void put(int y, int x, const Cell& cell);
  // Into curses' output, so it leaves with the frame that follows.
  void set_cursor(bool visible);
  // A window smaller than the screen: a notice in place of a garbled screen,
  // until it is large enough again.
  void draw_notice(int rows, int cols);
  // Outside UTF-8, curses' line drawing for the box characters.
  void set_line_drawing();

  SCREEN* screen_;
  BreakFlag& brk_;
  const Depth depth_;
  const bool utf8_;
  wchar_t wide_[256];
  chtype narrow_[256];

  const Screen* model_ = nullptr;  // the console's screen, for redraws
  Screen shown_;                   // what stdscr holds when mirrored_
  const Screen* drawn_ = nullptr;  // the screen of the last frame, and its cells' change count then
  std::uint64_t drawn_changes_ = 0;
  bool mirrored_ = false;
  bool notice_ = false;
  int cursor_ = -1;
  const std::string cursor_shown_[2] = {cursor_visibility(false), cursor_visibility(true)};
  // From the opening, so the steps that build the first screen (clearing,
  // then the title) go out as one frame when it waits for a key.
  std::chrono::nanoseconds last_frame_ = frame_clock();
  // The last full look for a key found nothing waiting anywhere, and when
  // it was: poll()'s short way.
  bool idle_ = false;
  std::chrono::nanoseconds full_look_{};
  std::chrono::nanoseconds last_look_{};  // the last look at the terminal
  int frame_raises_ = 0;  // the break flag's raises at the last frame

  keys::KeyDecoder decoder_;
  std::deque<std::string> pending_;  // keys decoded and not yet taken
  int read_failures_ = 0;
};

}  // namespace kit::terminal
