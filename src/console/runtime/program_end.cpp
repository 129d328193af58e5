#include "console/runtime/program_end.h"

#include <unistd.h>

#include <string>

#include "console/runtime/console.h"
#include "console/runtime/files.h"

namespace appgen {

void endProgram() {
  abandonOpenFile();
  throw ProgramEnd{0, 0};
}

int fatalStop(const ProgramError& error) {
  abandonOpenFile();
  Console& c = console();
  bool onScreen = c.host != nullptr && c.host->interactive();
  // The report belongs on standard output; when that is not the console, it
  // is shown on the console as well, and nobody is asked for a key there.
  bool stdioIsConsole = c.host == nullptr || c.host->onStandardIo();
  if (error.code != ErrorCode::Break) {
    std::string report = fatalReportLine(error.code, error.place);
    if (onScreen) {
      lineEnd();
      printLine(report);
      showScreen();  // shown even when nobody is asked for a key
    }
    if (!onScreen || !stdioIsConsole) {
      std::string text = "\r\n" + report + "\r\n";
      [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    }
  }
  if (onScreen && stdioIsConsole) {
    try {
      lineEnd();
      print("Hit any key to return to system", false);
      discardTypeAhead();
      nextKey();  // any key at all, an arrow or a function key too
      lineEnd();
      showScreen();  // the terminal's cursor ends where this one does
    } catch (const ProgramError&) {
      // The terminal went away during the wait: the error being reported stands.
    }
  }
  return static_cast<int>(error.code);
}

}  // namespace appgen
