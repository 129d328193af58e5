// A caller's limits over time: a warning a minute before (half a short idle
// limit before), given once, then the end with its own words and status,
// held for the caller to read; whichever limit comes first.
#include "door/caller_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace appgen {
namespace {

using Kind = SessionClock::Due::Kind;

// One question put to the clock and the reply expected. waitMs is the time until the clock has
// something new to say, with -1 once there is nothing to wait for. status counts for an End alone;
// the other steps carry a 0 that is not compared.
struct Step {
  std::int64_t atMs;
  bool input;  // bytes arrive at this moment, before the clock is asked
  Kind kind;
  const char* text;
  int status;
  int waitMs;
};

// A limit of 0 means that there is none. The steps share one clock, so their times must not go
// backwards and each builds on the input and warnings before it.
struct LimitsCase {
  const char* name;
  std::int64_t sessionEndMs;
  int idleMs;
  std::vector<Step> steps;
};

// The limit that ends first governs both warning and wait. In the last case the session ends at
// 3000 and idling at 2500, so 1500 brings the idle warning and a wait of 1000. Input at 2000 moves
// the idle end to 4500; the session end is now nearer, and its own warning is due at once.
TEST(CallerLimits, WarnOnceThenEnd) {
  const char* idleWarning = "Still there? In one minute you will be let go.";
  const char* idleEnd = "You were idle too long. Goodbye.";
  const char* timeWarning = "One minute of your time is left.";
  const char* timeEnd = "Your time is up. Goodbye.";
  // The words follow the scaled minute: half of a 1,000 ms limit is 500 ms, told to the caller as
  // 30 seconds.
  const char* shortIdleWarning = "Still there? In 30 seconds you will be let go.";
  // A minute is 1,000 ms here; the clocks start at 0.
  const LimitsCase cases[] = {
      {"no limits", 0, 0, {{5000, false, Kind::Nothing, "", 0, -1}}},
      {"idle",
       0,
       3000,
       {{1000, false, Kind::Nothing, "", 0, 1000},
        {2000, false, Kind::Warning, idleWarning, 0, 1000},
        {2500, false, Kind::Nothing, "", 0, 500},
        {3000, false, Kind::End, idleEnd, CallerLimits::kIdleStatus, -1}}},
      {"input puts the idle end off",
       0,
       3000,
       {{1500, true, Kind::Nothing, "", 0, 2000}, {4500, false, Kind::End, idleEnd, 4, -1}}},
      {"the minutes left come first",
       2000,
       3000,
       {{500, false, Kind::Nothing, "", 0, 500},
        {1000, false, Kind::Warning, timeWarning, 0, 1000},
        {1500, true, Kind::Nothing, "", 0, 500},
        {2000, true, Kind::End, timeEnd, CallerLimits::kTimeLimitStatus, -1}}},
      {"idle comes first", 9000, 3000, {{3000, false, Kind::End, idleEnd, 4, -1}}},
      {"an idle limit of a minute is warned of at half",
       0,
       1000,
       {{400, false, Kind::Nothing, "", 0, 100},
        {500, false, Kind::Warning, shortIdleWarning, 0, 500},
        {700, false, Kind::Nothing, "", 0, 300}}},
      {"a key after the warning starts a stretch that is warned of afresh",
       0,
       3000,
       {{2000, false, Kind::Warning, idleWarning, 0, 1000},
        {2500, true, Kind::Nothing, "", 0, 2000},
        {4500, false, Kind::Warning, idleWarning, 0, 1000}}},
      {"the minutes left are warned of once, whatever the idle stretches do",
       3000,
       2500,
       {{1500, false, Kind::Warning, idleWarning, 0, 1000},
        {2000, true, Kind::Warning, timeWarning, 0, 1000},
        {2200, true, Kind::Nothing, "", 0, 800},
        {3000, false, Kind::End, timeEnd, 3, -1}}},
  };
  for (const LimitsCase& c : cases) {
    SCOPED_TRACE(c.name);
    CallerLimits limits(c.sessionEndMs, c.idleMs, 1000, 0);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.atMs);
      // Input must be noted before the question, as it moves the idle end: with a limit of 3000,
      // bytes at 1500 put it at 4500. It does not move the session end, which still falls at 2000
      // when bytes arrive at that very moment.
      if (step.input) limits.inputArrived(step.atMs);
      SessionClock::Due due = limits.due(step.atMs);
      EXPECT_EQ(due.kind, step.kind);
      EXPECT_EQ(std::string(due.text), step.text);
      if (step.kind == Kind::End) {
        EXPECT_EQ(due.status, step.status);
        EXPECT_EQ(due.holdMs, CallerLimits::kHoldMs);
      }
      EXPECT_EQ(due.waitMs, step.waitMs);
    }
  }
}

}  // namespace
}  // namespace appgen
