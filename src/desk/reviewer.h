// `appgen --review`: the staff's desk on the local terminal. The list of
// the applications callers left, each opened on its kind's form, and a
// verdict with a note kept beside it.
#pragma once

#include <string>
#include <vector>

#include "desk/inbox_reader.h"

namespace appgen {

class OnVerdict;

// Runs the desk on the console until Q, Esc or Ctrl-C at the list, which
// end the program (it never returns). `onVerdict`, when given, hears of
// every verdict kept.
[[noreturn]] void runReviewer(InboxContents& inbox, OnVerdict* onVerdict = nullptr);

// What `appgen --review` is told.
struct ReviewSettings {
  std::vector<std::string> inboxes;    // none: the default inbox
  std::vector<std::string> onVerdict;  // --on-verdict COMMAND's words; none: no command
  int onVerdictLimitMs = 10000;
  std::string logFile;  // --log FILE; empty: appgen.log in each inbox
};

// The whole of `appgen --review INBOX`: 0, or 2 with a line on standard
// error when the inbox cannot be read (it is never made).
int reviewInbox(const ReviewSettings& settings);

}  // namespace appgen
