#include "door/caller_limits.h"

namespace appgen {

SessionClock::Due CallerLimits::due(std::int64_t nowMs) {
  if (sessionEndMs_ == 0 && idleMs_ == 0) return {};
  // Whichever limit runs out first is the one the caller hears of.
  std::int64_t idleEnd = idleMs_ > 0 ? lastInputMs_ + idleMs_ : 0;
  bool idle = idleEnd != 0 && (sessionEndMs_ == 0 || idleEnd < sessionEndMs_);
  std::int64_t end = idle ? idleEnd : sessionEndMs_;
  if (nowMs >= end) {
    return {Due::Kind::End, idle ? "You were idle too long. Goodbye." : "Your time is up. Goodbye.",
            idle ? kIdleStatus : kTimeLimitStatus, -1};
  }
  std::int64_t warnAt = end - warningMs_;
  Due due;
  if (nowMs >= warnAt && warnedFor_ != end) {
    warnedFor_ = end;
    due.kind = Due::Kind::Warning;
    due.text = idle ? "Still there? In one minute you will be let go."
                    : "One minute of your time is left.";
  }
  due.waitMs = static_cast<int>((nowMs >= warnAt ? end : warnAt) - nowMs);
  return due;
}

}  // namespace appgen
