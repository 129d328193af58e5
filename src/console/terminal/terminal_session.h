// A program run on a terminal: the terminal taken over, the program run with
// the fatal stop around it, and the terminal given back whichever way it ends.
#pragma once

#include <functional>
#include <optional>

#include "console/runtime/errors.h"
#include "console/terminal/terminal.h"

namespace appgen {

// How a program on a terminal ended: its end (a status or a signal), and the
// error of a fatal stop, if there was one.
struct SessionEnd {
  ProgramEnd end;
  std::optional<ErrorCode> error;
};

// Takes over the terminal. Nothing when it is ours; otherwise the exit status,
// with the reason already on standard error.
std::optional<int> startTerminal(Terminal& terminal);

// Runs `program` on a started terminal until it ends (it ends by throwing,
// never by returning), and gives the terminal back.
SessionEnd runOnTerminal(Terminal& terminal, const std::function<void()>& program);

// The exit status of `end`; an end by a signal raises that signal again, so
// that the parent sees why.
int finish(const ProgramEnd& end);

}  // namespace appgen
