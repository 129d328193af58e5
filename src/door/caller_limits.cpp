/*
 * Works out, each time it is asked, whether the session must end, whether a warning is owed, and
 * how long the caller of due may wait before asking again. Only the limit that runs out first
 * counts.
 */
#include "door/caller_limits.h"

#include <algorithm>

namespace appgen {

SessionClock::Due CallerLimits::due(std::int64_t nowMs) {
  if (sessionEndMs_ == 0 && idleMs_ == 0) return {};
  std::int64_t idleEnd = idleMs_ > 0 ? lastInputMs_ + idleMs_ : 0;
  // Whichever limit runs out first is the one that ends the session.
  bool idle = idleEnd != 0 && (sessionEndMs_ == 0 || idleEnd < sessionEndMs_);
  std::int64_t end = idle ? idleEnd : sessionEndMs_;
  if (nowMs >= end) {
    Due due{Due::Kind::End, idle ? "You were idle too long. Goodbye." : "Your time is up. Goodbye.",
            idle ? kIdleStatus : kTimeLimitStatus, -1};
    due.holdMs = kHoldMs;
    return due;
  }
  // Each limit's warning, once: the idle one once per stretch.
  std::int64_t warnAt = idle ? end - std::min(warningMs_, idleMs_ / 2) : end - warningMs_;
  // A stretch is known by its last input, so a new key makes the stored value stale.
  bool warned = idle ? idleWarnedFor_ == lastInputMs_ : sessionWarned_;
  Due due;
  if (nowMs >= warnAt && !warned) {
    if (idle) {
      idleWarnedFor_ = lastInputMs_;
    } else {
      sessionWarned_ = true;
    }
    due.kind = Due::Kind::Warning;
    due.text = !idle                  ? "One minute of your time is left."
               : idleMs_ > warningMs_ ? "Still there? In one minute you will be let go."
                                      : "Still there? In 30 seconds you will be let go.";
  }
  // With idle at five minutes and warnings at one, this is 240000 right after a key and 60000 once
  // warned.
  due.waitMs = static_cast<int>((nowMs >= warnAt ? end : warnAt) - nowMs);
  return due;
}

}  // namespace appgen
