// A caller's time on the node: the minutes the BBS allows and the idle limit,
// each warned of a minute before it runs out, then ended with a line that
// says why and a status of its own.
#pragma once

#include <cstdint>

#include "console/terminal/session_clock.h"

namespace appgen {

class CallerLimits : public SessionClock {
 public:
  // The exit statuses of a session ended by each limit.
  static constexpr int kTimeLimitStatus = 3;
  static constexpr int kIdleStatus = 4;

  // The session ends at `sessionEndMs` on the monotonic clock (0: never) and
  // after `idleMs` without input (0: never); each is warned of `warningMs`
  // before. `nowMs` counts as the last input.
  CallerLimits(std::int64_t sessionEndMs, int idleMs, int warningMs, std::int64_t nowMs)
      : sessionEndMs_(sessionEndMs), idleMs_(idleMs), warningMs_(warningMs), lastInputMs_(nowMs) {}

  void inputArrived(std::int64_t nowMs) override { lastInputMs_ = nowMs; }
  Due due(std::int64_t nowMs) override;

 private:
  std::int64_t sessionEndMs_;
  int idleMs_;
  int warningMs_;
  std::int64_t lastInputMs_;
  std::int64_t warnedFor_ = 0;  // the end a warning was given for
};

}  // namespace appgen
