// One caller's session, in door or telnet mode: the drop file, the connection,
// the caller's folder in the inbox, the time limits, the program, and the
// sysop's log line at the end.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "inbox/layout.h"
#include "inbox/review_file.h"

namespace appgen {

// The exit statuses of callers who are not let in, beside the limits' 3 and 4.
inline constexpr int kNotOwnStatus = 10;  // an inbox or caller's folder not the program's own
inline constexpr int kBusyStatus = 11;    // the alias is in the door on another node

struct CallerOptions {
  bool telnet = false;      // --telnet; otherwise a door, from the drop file
  std::string dropFile;     // --door FILE
  std::string connectHost;  // --connect HOST:PORT: the BBS waits there for the door
  std::string connectPort;
  std::string inbox = kDefaultInbox;  // --inbox DIR: where callers' applications go
  std::string logFile;                // --log FILE, by default appgen.log in the inbox
  bool syslog = false;                // --syslog
  int maxFolders = 1000;              // --max-folders N
  int idleMinutes = 5;                // --idle MINUTES
  int minuteMs = 60000;               // how long a minute of the time limits is
  std::vector<std::string> onSave;    // --on-save COMMAND, split into its words
  int onSaveLimitMs = 10000;          // how long it may run before it is ended
  bool tellCallers = false;           // --tell-callers: a door caller hears of the verdicts
};

// Where this caller's saves go. `folder` gives the open folder (a
// descriptor) for a save, found or made at the first call and kept for the
// session: a door caller's is the drop-file alias's own; a telnet caller, who
// has no identity, gets a new one named after `handle`, the name the caller
// gave. When it cannot be had, the program stops with "Permission denied".
// `saved` is told the name of each file saved whole there, for the log.
struct CallerSaves {
  std::function<int(std::string_view handle)> folder;
  std::function<void(std::string_view fileName)> saved;
  // With --tell-callers, for a door caller: the applications of theirs
  // with a verdict standing, to be told before the title.
  std::vector<StandingVerdict> told;
};

// The program a caller runs, told where its saves go. It ends by throwing, as
// on a local terminal.
using CallerProgram = std::function<void(const CallerSaves&)>;

// Runs `program` for one caller as `options` say; gives the exit status (or
// ends by the signal that ended the session).
int runCallerSession(const CallerOptions& options, const CallerProgram& program);

}  // namespace appgen
