// A command the staff give, run when something lands in the inbox (a
// caller's save), so that they hear of it at once. It is split into words
// as a shell would split it, but run with no shell; it runs detached from
// whoever started it, who never waits for it or sees its output, and the
// process that runs it logs how it ended (see command_queue.h).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
  // The front of its log line: who and what it ran for. Then come how it
  // ended (`end=`, then `status=` or `signal=`), `ms=` and `output=`; a
  // command that cannot even be started gets `end="cannot start" why=`.
  std::string logHead;
  int limitMs = 10000;  // how long it may run before it is ended
};

// The most of a command's output that its log line keeps.
inline constexpr std::size_t kDetachedOutputKept = 4096;

// Everything a process had, put back as a new process finds it: default
// signal dispositions, nothing blocked, and no descriptor from `firstClosed`
// up. For what is forked to run the staff's commands.
void startAfresh(int firstClosed);

}  // namespace appgen
