#include "console/terminal/terminal_session.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "console/runtime/console.h"
#include "console/runtime/files.h"
#include "console/runtime/program_end.h"

namespace appgen {

std::optional<int> startTerminal(Terminal& terminal) {
  try {
    if (std::optional<TerminalRefusal> refusal = terminal.start()) {
      std::fprintf(stderr, "appgen: %s\n", refusal->why.c_str());
      return refusal->status;
    }
  } catch (const ProgramEnd& end) {
    // A shutdown signal while the terminal was being asked about itself.
    terminal.restore();
    return std::max(1, finish(end));
  }
  return std::nullopt;
}

SessionEnd runOnTerminal(Terminal& terminal, const std::function<void()>& program) {
  resetConsole(&terminal);
  SessionEnd session;
  // Two ways out, nested: an error becomes the fatal stop, which gives a
  // status; and the program's end (Quit, or a shutdown signal) can come from
  // anywhere, the fatal stop's own key wait included.
  try {
    try {
      program();
    } catch (const ProgramError& failure) {
      session.error = failure.code;
      session.end.status = fatalStop(failure);
    }
  } catch (const ProgramEnd& programEnd) {
    session.end = programEnd;
  }
  terminal.showPendingEnd();
  abandonOpenFile();
  removeHeldFile();
  terminal.restore(session.error.has_value());
  return session;
}

int finish(const ProgramEnd& end) {
  if (end.signal != 0) {
    signal(end.signal, SIG_DFL);
    raise(end.signal);
  }
  return end.status;
}

}  // namespace appgen
