// A command the staff give, run when something lands in the inbox (a
// caller's save), so that they hear of it at once. It is split into words
// as a shell would split it, but run with no shell; it runs detached from
// whoever started it, who never waits for it or sees its output, and a
// watcher of its own logs how it ended.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inbox/session_log.h"

namespace appgen {

// The words of `command`: split at blanks, with double quotes, single quotes
// and backslash as a shell reads them; `$`, globs and every other character
// stay as they are. False with the reason in `problem` (an unclosed quote,
// nothing to run).
bool splitCommandWords(std::string_view command, std::vector<std::string>& words,
                       std::string& problem);

struct DetachedCommand {
  std::vector<std::string> words;
  // Set in its environment, over what the program has.
  std::vector<std::pair<std::string, std::string>> environment;
  // The front of its log line: who and what it ran for. The watcher adds how
  // it ended (`end=`, then `status=` or `signal=`), `ms=` and `output=`; a
  // command that cannot even be started gets `end="cannot start" why=`.
  std::string logHead;
  int limitMs = 10000;  // how long it may run before it is ended
};

// The most of a command's output that its log line keeps.
inline constexpr std::size_t kDetachedOutputKept = 4096;

// Starts `command` and returns at once. A watcher, in a session of its own,
// runs it with nothing of the caller's (no descriptor but three to
// /dev/null and its output, default signals, the root folder), ends it and
// all it started after its limit, and writes its one line to `log`.
void runDetached(const DetachedCommand& command, const SessionLog& log);

}  // namespace appgen
