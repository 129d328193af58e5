// The two ways the entry runs the program: on the local terminal, as it
// always did, and for a caller of a BBS (door mode).
#pragma once

#include "control/command_line.h"

namespace appgen {

// The program on this terminal; gives the exit status (or ends by a signal).
int runLocalSession();

// The program for one caller, as `options` say; gives the exit status.
int runCallerSession(const Options& options);

}  // namespace appgen
