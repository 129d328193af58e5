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
  if (error.code != ErrorCode::Break) {
    std::string report = fatalReportLine(error.code, error.place);
    if (onScreen) {
      lineEnd();
      printLine(report);
    } else {
      std::string text = "\r\n" + report + "\r\n";
      [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    }
  }
  if (onScreen) {
    try {
      lineEnd();
      print("Hit any key to return to system", false);
      discardTypeAhead();
      nextKey();  // any key at all, an arrow or a function key too
      lineEnd();
    } catch (const ProgramError&) {
      // The terminal went away during the wait: the error being reported stands.
    }
  }
  return static_cast<int>(error.code);
}

}  // namespace appgen
