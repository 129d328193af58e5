// The command line. With no arguments the program is the one it always was;
// the options make it a door for a BBS, or a telnet service.
#pragma once

#include <optional>
#include <string>

namespace appgen {

struct Options {
  enum class Mode { Local, Door, Telnet, Help, Version };
  Mode mode = Mode::Local;
  std::string dropFile;                // --door FILE
  std::string inbox = "applications";  // --inbox DIR: where callers' applications go
  std::string logFile;                 // --log FILE, by default appgen.log in the inbox
  bool syslog = false;                 // --syslog
  int maxFolders = 1000;               // --max-folders N
  int idleMinutes = 5;                 // --idle MINUTES
};

// The options, or nothing with a one-line reason in `problem`.
std::optional<Options> parseCommandLine(int argc, const char* const* argv, std::string& problem);

// The one usage line, and the texts of --help and --version.
extern const char* const kUsage;
extern const char* const kHelpText;
extern const char* const kVersionText;

}  // namespace appgen
