// --on-save COMMAND: the staff's command, run detached after each
// application a caller saves, told who saved what.
#pragma once

#include <string>
#include <vector>

#include "inbox/detached_command.h"
#include "inbox/session_log.h"

namespace appgen {

// What the command is told, in its environment.
struct SavedApplication {
  std::string alias;  // APPGEN_ALIAS: the drop file's alias, or the telnet handle
  std::string kind;   // APPGEN_KIND: "artist"
  std::string file;   // APPGEN_FILE: the file's full path
  int node = 0;       // APPGEN_NODE
};

// Starts `words` for `saved` and returns at once; its log line begins with
// `logPrefix` (the session's node and mode), then `on-save`, the caller and
// the kind.
void runOnSave(const std::vector<std::string>& words, const SavedApplication& saved,
               const SessionLog& log, const std::string& logPrefix, int limitMs);

}  // namespace appgen
