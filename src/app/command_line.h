// The command line. With no arguments the program is the one it always was;
// the options make it a door for a BBS, or a telnet service.
#pragma once

#include <optional>
#include <string>

#include "door/caller_session.h"

namespace appgen {

struct Options {
  enum class Mode { Local, Door, Telnet, Help, Version };
  Mode mode = Mode::Local;
  CallerOptions caller;  // for Door and Telnet
};

// The options, or nothing with a one-line reason in `problem`.
std::optional<Options> parseCommandLine(int argc, const char* const* argv, std::string& problem);

// The one usage line, and the texts of --help and --version.
extern const char* const kUsage;
std::string helpText();  // the options, then every exit status
extern const char* const kVersionText;

}  // namespace appgen
