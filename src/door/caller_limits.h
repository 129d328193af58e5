// A caller's time on the node: the minutes the BBS allows and the idle limit,
// each warned of once before it runs out, then ended with a line that says
// why, left on the screen for a moment, and a status of its own.
#pragma once

#include <cstdint>

#include "console/terminal/session_clock.h"

namespace appgen {

class CallerLimits : public SessionClock {
 public:
  // The exit statuses of a session ended by each limit.
  static constexpr int kTimeLimitStatus = 3;
  static constexpr int kIdleStatus = 4;

  // How long the line that ends a session stays for the caller to read,
  // unless a key comes first, before the door gives the node back.
  static constexpr int kHoldMs = 3000;

  // The session ends at `sessionEndMs` on the monotonic clock (0: never) and
  // after `idleMs` without input (0: never). Each is warned of `warningMs`
  // before, or, for an idle limit no longer than that, at half of it.
  // `nowMs` counts as the last input.
  CallerLimits(std::int64_t sessionEndMs, int idleMs, int warningMs, std::int64_t nowMs)
      : sessionEndMs_(sessionEndMs), idleMs_(idleMs), warningMs_(warningMs), lastInputMs_(nowMs) {}

  // Input starts a new idle stretch, which is warned of afresh.
  void inputArrived(std::int64_t nowMs) override { lastInputMs_ = nowMs; }
  Due due(std::int64_t nowMs) override;

 private:
  std::int64_t sessionEndMs_;
  int idleMs_;
  int warningMs_;
  std::int64_t lastInputMs_;
  bool sessionWarned_ = false;
  std::int64_t idleWarnedFor_ = -1;  // the idle stretch (its last input) warned of
};

}  // namespace appgen
