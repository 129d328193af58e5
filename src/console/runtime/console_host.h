// What the console needs from whatever shows it: the real terminal, or a
// test's script. The host is given what to show and gives back what was
// typed; it never reaches into the console.
#pragma once

#include <cstddef>
#include <optional>

#include "console/model/keys.h"
#include "console/model/render.h"

namespace appgen {

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;

  // Shows `frame` now. The host keeps it, and shows it again by itself when
  // it must (after a resize, or after the program was stopped and continued),
  // until the next one; `frame.screen` stays valid for the whole run.
  virtual void present(const FrameSource& frame) = 0;

  // Sleeps until a key is typed and gives it; nothing means the keyboard is
  // gone. For when takeKeys has found none.
  virtual std::optional<Key> readKey() = 0;

  // Takes up to `max` keys that have already arrived into `out`, oldest
  // first, without waiting; returns how many. A paste brings keys by the
  // thousand, so they are handed over in batches, not in a call each. Keys
  // come in the order typed, whichever of the two gives them.
  virtual std::size_t takeKeys(Key* out, std::size_t max) = 0;

  // Sounds the bell with the next frame.
  virtual void beep() = 0;

  // Throws away every key typed and not yet read.
  virtual void discardTypeAhead() = 0;

  // Whether a person is there to answer a key wait.
  virtual bool interactive() const = 0;

  // Whether the console is the program's standard input and output (and not
  // a terminal found although they were redirected).
  virtual bool onStandardIo() const { return true; }

  // Acts on a shutdown signal that has arrived, if any: called during long
  // waits that are not key waits.
  virtual void checkInterrupts() = 0;

  // Sleeps until `fd` is readable or closed (true), or a key has come, a
  // signal has arrived (a child's end among them) or `timeoutMs` (-1: no
  // limit) has passed (false). Keys that come are kept for readKey. This
  // default, for hosts that cannot tell when a child ends, looks again every
  // few milliseconds.
  virtual bool waitForInputOr(int fd, int timeoutMs);

  // The same in a key wait that also watches `fd`: by default just that.
  virtual bool waitForKeyOr(int fd, int timeoutMs) { return waitForInputOr(fd, timeoutMs); }

  // Takes the terminal's modes back after another program may have changed
  // them, and repaints it all at the next frame.
  virtual void retakeTerminal() {}
};

// Waits at most a few milliseconds (or `timeoutMs`, if shorter) for `fd`
// (-1: none) to be readable: for a wait that cannot be woken by a child's end.
bool waitBriefly(int fd, int timeoutMs);

}  // namespace appgen
