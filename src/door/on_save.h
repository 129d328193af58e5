// --on-save COMMAND: a command the staff give, run after each application a
// caller saves, so that they hear of it at once. It is split into words as
// a shell would split it, but run with no shell; it runs detached from the
// caller, who never waits for it or sees its output, and a watcher of its
// own logs how it ended.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/session_log.h"

namespace appgen {

// The words of `command`: split at blanks, with double quotes, single quotes
// and backslash as a shell reads them; `$`, globs and every other character
// stay as they are. False with the reason in `problem` (an unclosed quote,
// nothing to run).
bool splitCommandWords(std::string_view command, std::vector<std::string>& words,
                       std::string& problem);

// What the command is told, in its environment.
struct SavedApplication {
  std::string alias;  // APPGEN_ALIAS: the drop file's alias, or the telnet handle
  std::string kind;   // APPGEN_KIND: "artist"
  std::string file;   // APPGEN_FILE: the file's full path
  int node = 0;       // APPGEN_NODE
};

inline constexpr std::size_t kOnSaveOutputKept = 4096;

// Starts `words` for `saved` and returns at once. A watcher, in a session
// of its own, runs the command with nothing of the caller's, ends it (and
// all it started) after `limitMs`, and writes one line to `log` once it ends: `logPrefix`, the
// caller, the kind, how it ended, how long it ran and its output.
void runOnSave(const std::vector<std::string>& words, const SavedApplication& saved,
               const SessionLog& log, const std::string& logPrefix, int limitMs);

}  // namespace appgen
