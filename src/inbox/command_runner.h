// One of the staff's commands, run to its end by the process that watches
// it: its output read, its end and that of everything it started waited
// for, up to its limit, and then whatever is left ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "inbox/detached_command.h"

namespace appgen {

// How a command ended, as its log line tells it.
struct CommandRun {
  std::string end;         // `end=exit status=0`, `end=signal signal=9`, `end="timed out"`
  std::int64_t ms = 0;     // from its start until the last of what it started ended
  std::string output;      // the first kDetachedOutputKept bytes of what it wrote
  bool leftEnded = false;  // it ended, but what it left running was ended at its limit
  bool started = true;     // false: `end` says why it could not be
};

// The fields after a command's log head: `end=...`, `ms=`, `output=`, and
// `left=ended` when that happened; only `end="cannot start" why=` for one
// that could not be started.
std::string commandLogTail(const CommandRun& run);

// Runs `command` (in a process group of its own, with nothing of this
// process's but its environment) and waits until it and everything it
// started have ended, or until its limit from now, then ends what is left.
// On Linux the caller must be a subreaper, so that what leaves the group
// comes back to it; on macOS what left the group is out of reach. Meanwhile
// `other` is watched too, and `onOther` called whenever it is readable,
// until it says to stop. `childEnded` is a descriptor that is readable
// after each SIGCHLD.
CommandRun runToItsEnd(const DetachedCommand& command, int childEnded, int other,
                       const std::function<bool()>& onOther);

}  // namespace appgen
