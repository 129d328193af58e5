// `appgen --review`: the staff's desk on the local terminal. The list of
// the applications callers left, each opened on its kind's form, and a
// verdict with a note kept beside it.
#pragma once

#include <string>
#include <vector>

#include "desk/inbox_reader.h"

namespace appgen {

// Runs the desk on the console until Q or Esc at the list, which end the
// program (it never returns).
[[noreturn]] void runReviewer(InboxContents& inbox);

// The whole of `appgen --review INBOX`: 0, or 2 with a line on standard
// error when the inbox cannot be read (it is never made).
int reviewInbox(const std::vector<std::string>& paths);

}  // namespace appgen
