#include "console/terminal/clock_display.h"

#include <algorithm>
#include <string>

#include "console/runtime/clock.h"
#include "console/runtime/errors.h"

namespace appgen {

int ClockDisplay::beforeKeyWait() {
  if (clock_ == nullptr) return -1;  // no rules over time: no timers at all
  SessionClock::Due due = clock_->due(monotonicMs());
  if (due.kind == SessionClock::Due::Kind::End) end(due.text, due.status, due.holdMs);
  if (due.kind == SessionClock::Due::Kind::Warning) warn(due.text);
  return due.waitMs;
}

int ClockDisplay::whileStalled(bool partly) {
  if (clock_ == nullptr) return -1;
  SessionClock::Due due = clock_->due(monotonicMs());
  if (due.kind == SessionClock::Due::Kind::End) {
    if (partly) link_.markCut();
    end(due.text, due.status, due.holdMs);
  }
  return due.waitMs;
}

int ClockDisplay::whileCommandRuns(int timeoutMs) {
  if (clock_ == nullptr || pendingEnd_) return timeoutMs;
  SessionClock::Due due = clock_->due(monotonicMs());
  if (due.kind == SessionClock::Due::Kind::End) {
    pendingEnd_ = due;
    throw ProgramEnd{due.status, 0};
  }
  if (due.kind == SessionClock::Due::Kind::Warning) warn(due.text);
  if (due.waitMs >= 0) timeoutMs = timeoutMs < 0 ? due.waitMs : std::min(timeoutMs, due.waitMs);
  return timeoutMs;
}

void ClockDisplay::showPendingEnd() {
  if (!pendingEnd_ || !link_.alive()) return;
  SessionClock::Due due = *pendingEnd_;
  pendingEnd_.reset();
  try {
    end(due.text, due.status, due.holdMs);
  } catch (const ProgramEnd&) {
    // The end is already on its way.
  }
}

void ClockDisplay::warn(std::string_view text) {
  // A bell and a line in the last row the terminal shows; the row is drawn
  // again at the next frame.
  int row = renderer_.rowsShown;
  std::string line(text.substr(0, kColumns - 1));
  line.resize(kColumns - 1, ' ');  // the last cell is never printed
  link_.send("\x1b[" + std::to_string(row) + ";1H\x1b[0;1;33;44m" + line + "\a");
  for (int col = 1; col <= kColumns; ++col) {
    renderer_.shown[static_cast<std::size_t>((row - 1) * kColumns + col - 1)] = Cell{'?', 0xFF};
  }
  renderer_.forgetRow(row);
  renderer_.termAttr = -1;
  renderer_.termRow = 0;
  drawnOver_ = true;
}

void ClockDisplay::end(std::string_view text, int status, int holdMs) {
  int row = renderer_.rowsShown;
  // After output cut off, perhaps inside a sequence, CAN ends that first.
  std::string line = std::string(link_.cut() ? "\x18" : "") + "\x1b[" + std::to_string(row) +
                     ";1H\x1b[0m\x1b[K" + std::string(text);
  finalLine_ = true;  // the line stays: the screen is not drawn over it again
  if (!link_.sendWithin(line, kLastWriteWaitMs)) {
    link_.markCut();  // nobody reads: no waiting for them to
  } else if (holdMs > 0 && holdForKey) {
    holdForKey(holdMs);
  }
  throw ProgramEnd{status, 0};
}

}  // namespace appgen
