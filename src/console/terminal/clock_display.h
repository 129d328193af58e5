// The session's clock as the caller sees it, on the last row the terminal
// shows: a warning with a bell, drawn over the screen until the next frame;
// the line that ends the session, left there a moment to be read; and an
// end that comes while a command runs, kept until the command is over.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "console/model/render.h"
#include "console/terminal/caller_link.h"
#include "console/terminal/session_clock.h"

namespace appgen {

class ClockDisplay {
 public:
  ClockDisplay(CallerLink& link, Renderer& renderer) : link_(link), renderer_(renderer) {}

  // The rules over time of this session; none, as by default, means no
  // timers at all.
  void setClock(SessionClock* clock) { clock_ = clock; }

  // Waits up to `ms` for a key, a hang-up or a shutdown signal, whichever
  // comes first: the terminal's, which reads the keys.
  std::function<void(int ms)> holdForKey;

  // Before a wait for a key: a warning that is due is shown; an end is
  // shown, held, and thrown (ProgramEnd). Gives the milliseconds until the
  // next thing is due, -1 for none.
  int beforeKeyWait();

  // While output waits for a caller who does not read (`partly`: part of it
  // went): a warning cannot be shown, but an end is tried, within its bound,
  // after what was cut off.
  int whileStalled(bool partly);

  // While a command runs, before each of its waits of `timeoutMs`: a warning
  // is shown; an end is not shown yet but thrown, so that the command is
  // ended first, and kept for showPendingEnd. Gives the wait, shortened to
  // when the next thing is due.
  int whileCommandRuns(int timeoutMs);

  // The end kept while a command ran, shown (and held) now; nothing if
  // there was none, or nobody is there to see it.
  void showPendingEnd();

  // Whether the last row was drawn over since this was last asked: the next
  // frame then draws it again.
  bool takeDrawnOver() {
    bool drawnOver = drawnOver_;
    drawnOver_ = false;
    return drawnOver;
  }

  // Whether the session ended on a line of its own, which stays on the screen.
  bool finalLine() const { return finalLine_; }

 private:
  void warn(std::string_view text);
  [[noreturn]] void end(std::string_view text, int status, int holdMs);

  CallerLink& link_;
  Renderer& renderer_;
  SessionClock* clock_ = nullptr;
  std::optional<SessionClock::Due> pendingEnd_;  // given while a command ran, not yet shown
  bool drawnOver_ = false;
  bool finalLine_ = false;
};

}  // namespace appgen
