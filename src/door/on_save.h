// --on-save COMMAND: the staff's command, run after each application a
// caller saves, told who saved what: one session's commands one at a time,
// in a runner of their own that outlives the session.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/runtime/unique_fd.h"
#include "inbox/command_queue.h"
#include "inbox/session_log.h"

namespace appgen {

// Who saves, for the command's environment.
struct Saver {
  std::string alias;   // APPGEN_ALIAS: the drop file's alias, or the telnet handle
  std::string folder;  // the caller's folder, ending in "/"
  int node = 0;        // APPGEN_NODE
};

// The queue of a session's `words`: its notices are the names of the files
// saved ("writer.app"), each told as APPGEN_KIND ("writer") and APPGEN_FILE
// (its full path). Each log line begins with `logPrefix` (the session's
// node and mode), then `on-save`, the caller and the kind.
std::unique_ptr<CommandQueue> onSaveQueue(const std::vector<std::string>& words, const Saver& saver,
                                          const SessionLog& log, const std::string& logPrefix,
                                          int limitMs, UniqueFd slots);

}  // namespace appgen
