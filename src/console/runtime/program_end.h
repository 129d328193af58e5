// The two ways the program ends: normally, and by the fatal stop.
#pragma once

#include "console/runtime/errors.h"

namespace appgen {

// Closes all files and ends with status 0, leaving the screen as it is.
[[noreturn]] void endProgram();

// The fatal stop: reports the error (on screen when a person is at the
// terminal, else as plain text on standard output), closes all files, waits
// for a key when someone can press one, and gives the exit status: the
// error's number, or 130 after "*Break*".
int fatalStop(const ProgramError& error);

}  // namespace appgen
