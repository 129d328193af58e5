// Application Generator: fill in a KVR membership application.
#include <signal.h>

#include <cstdio>

#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "console/runtime/files.h"
#include "console/runtime/program_end.h"
#include "console/terminal/terminal.h"
#include "control/program.h"

int main() {
  using namespace appgen;
  static Terminal terminal;
  try {
    terminal.start();
  } catch (const TerminalUnavailable& unavailable) {
    std::fprintf(stderr, "appgen: %s\n", unavailable.what());
    return unavailable.status;
  } catch (const ProgramEnd& end) {
    // A shutdown signal while the terminal was being asked about itself.
    terminal.restore();
    signal(end.signal, SIG_DFL);
    raise(end.signal);
    return 1;
  }
  resetConsole(&terminal);

  // Two ways out, nested: an error becomes the fatal stop, which gives a
  // status; and the program's end (Quit, or a shutdown signal) can come from
  // anywhere, the fatal stop's own key wait included.
  ProgramEnd end;
  try {
    try {
      runProgram();
    } catch (const ProgramError& error) {
      end.status = fatalStop(error);
    }
  } catch (const ProgramEnd& programEnd) {
    end = programEnd;
  }
  abandonOpenFile();
  removeHeldFile();
  terminal.restore();
  if (end.signal != 0) {
    // End by the same signal, so that the parent sees why.
    signal(end.signal, SIG_DFL);
    raise(end.signal);
  }
  return end.status;
}
