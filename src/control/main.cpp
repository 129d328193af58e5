// Application Generator: fill in a KVR membership application.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/runtime/console.h"
#include "console/runtime/files.h"
#include "console/runtime/program_end.h"
#include "console/terminal/terminal.h"
#include "control/program.h"

int main() {
  using namespace appgen;
  static Terminal terminal;
  try {
    std::string problem;
    if (!terminal.start(problem)) {
      std::fprintf(stderr, "appgen: %s\n", problem.c_str());
      return 1;
    }
  } catch (const ProgramError& error) {
    // The terminal failed while being set up: nothing can be shown on it.
    removeHeldFile();
    terminal.restore();
    return static_cast<int>(error.code);
  }
  resetConsole(&terminal);

  int status = 0;
  int exitSignal = 0;
  try {
    try {
      runProgram();
    } catch (const ProgramError& error) {
      status = fatalStop(error);
    }
  } catch (const ProgramExit& end) {
    status = end.status;
  } catch (const SignalExit& stop) {
    exitSignal = stop.signal;
  }
  closeAllFiles();
  removeHeldFile();
  terminal.restore();
  if (exitSignal != 0) {
    // End by the same signal, so the parent sees why.
    signal(exitSignal, SIG_DFL);
    raise(exitSignal);
  }
  return status;
}
