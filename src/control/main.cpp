// Application Generator: fill in a KVR membership application.
#include <cstdio>
#include <optional>
#include <string>

#include "control/command_line.h"
#include "control/sessions.h"

int main(int argc, char** argv) {
  using namespace appgen;
  std::string problem;
  std::optional<Options> options = parseCommandLine(argc, argv, problem);
  if (!options) {
    std::fprintf(stderr, "appgen: %s. %s\n", problem.c_str(), kUsage);
    return 2;
  }
  switch (options->mode) {
    case Options::Mode::Help:
    case Options::Mode::Version:
      std::fputs(options->mode == Options::Mode::Help ? kHelpText : kVersionText, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case Options::Mode::Local:
      return runLocalSession();  // no arguments: the program as it always was
    case Options::Mode::Door:
    case Options::Mode::Telnet:
      break;
  }
  return runCallerSession(*options);
}
