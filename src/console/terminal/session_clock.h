// Rules over time for the session on a terminal, such as a caller's time
// limits. The terminal has none of its own: it tells the rules of each key
// and resize, asks them before each wait what is due, and shows what they
// say.
#pragma once

#include <cstdint>
#include <string_view>

namespace appgen {

class SessionClock {
 public:
  struct Due {
    enum class Kind { Nothing, Warning, End };
    Kind kind = Kind::Nothing;
    std::string_view text;  // the warning, or the line that says why the session ends
    int status = 0;         // the exit status of an end
    int waitMs = -1;        // until the next thing is due; -1 for never
    int holdMs = 0;         // with an end: how long its line stays to be read, unless a key
                            // comes first
  };

  virtual ~SessionClock() = default;

  // The other end did something at `nowMs` (monotonic milliseconds): typed
  // a key, or changed the window's size. Other bytes do not count.
  virtual void inputArrived(std::int64_t nowMs) = 0;

  // What is due at `nowMs`. A warning is given once: asked again, the rules
  // say nothing until the next thing is due.
  virtual Due due(std::int64_t nowMs) = 0;
};

}  // namespace appgen
