// The command line. With no arguments the program is the one it always was;
// the options make it a door for a BBS, or a telnet service.
#pragma once

#include <optional>
#include <string>

#include "door/caller_session.h"
#include "inbox/review_file.h"

namespace appgen {

// The staff's tools: the reviewer, and the export.
struct DeskOptions {
  std::string inbox = "applications";
  enum class Format { Json, Csv } format = Format::Json;
  std::optional<ReviewState> state;  // --state: the export of one state only
};

struct Options {
  enum class Mode { Local, Door, Telnet, Review, Export, PrintConfig, Help, Version };
  Mode mode = Mode::Local;
  std::string configFile;   // --config FILE: a group's own texts, in every mode
  std::string printFolder;  // --print-config DIR
  CallerOptions caller;     // for Door and Telnet
  DeskOptions desk;         // for Review and Export
};

// The options, or nothing with a one-line reason in `problem`.
std::optional<Options> parseCommandLine(int argc, const char* const* argv, std::string& problem);

// The one usage line, and the texts of --help and --version.
extern const char* const kUsage;
std::string helpText();  // the options, then every exit status
extern const char* const kVersionText;

}  // namespace appgen
