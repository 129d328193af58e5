// The staff's commands of one source (a caller's session, a desk), run by
// a runner process of its own, one at a time, so that no caller can start
// more than one at once however fast they save. A notice that comes while
// one runs waits; notices that come meanwhile are merged into that one
// waiting run, which is for the last of them. The runner outlives the
// source: what it holds when the source ends still runs.
//
// Across the inbox at most kMaxCommandsAtOnce run at once: a run takes a
// slot (a locked file) first, and one that finds none waits for one for as
// long as its limit, and is then logged as not run.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/runtime/unique_fd.h"
#include "inbox/detached_command.h"
#include "inbox/session_log.h"

namespace appgen {

class CommandQueue {
 public:
  // The command for a notice; called in the runner, so with what this
  // process held when the runner started.
  using Maker = std::function<DetachedCommand(std::string_view notice)>;

  // `slots`: the inbox's folder of command slots, open; `log`: where each
  // run's line goes.
  CommandQueue(Maker make, SessionLog log, UniqueFd slots)
      : make_(std::move(make)), log_(std::move(log)), slots_(std::move(slots)) {}
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;
  // Tells the runner that nothing more comes: it runs what it holds, then ends.
  ~CommandQueue() = default;

  // A notice (a text of up to 8 KiB, no line end): its command runs now, or
  // after the one running, merged with any that came since. It waits only
  // for room in the runner's pipe, a second at most.
  void notify(std::string_view notice);

 private:
  bool startRunner(std::string_view notice);

  Maker make_;
  SessionLog log_;
  UniqueFd slots_;
  UniqueFd notices_;  // the runner's notices, written here
};

// What a merged run adds to its log line: ` merged=N`, for the N earlier
// notices it also stands for; nothing when there were none.
std::string mergedField(int merged);

}  // namespace appgen
