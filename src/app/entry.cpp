#include "app/entry.h"

#include <cstdio>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/config_file.h"
#include "app/exit_status.h"
#include "app/program.h"
#include "applications/application_file.h"
#include "applications/verdicts_told.h"
#include "console/runtime/errors.h"
#include "console/terminal/terminal.h"
#include "console/terminal/terminal_session.h"
#include "desk/export.h"
#include "desk/reviewer.h"
#include "door/caller_session.h"

namespace {

using namespace appgen;

// The program on this terminal, as it always was; gives the exit status (or
// ends by a signal).
int runLocalSession() {
  static Terminal terminal;
  if (std::optional<int> status = startTerminal(terminal)) return *status;
  return finish(runOnTerminal(terminal, runProgram).end);
}

// The program for a caller: its applications go where the session says, a
// telnet caller's named after the handle, the first answer.
[[noreturn]] void runProgramForCaller(const CallerSaves& saves) {
  setApplicationFolder(
      [saves](const ApplicationRecord& record) { return saves.folder(record.answers[0]); });
  setApplicationSaved(saves.saved);
  // What became of what they sent, before the title, in the kinds' order.
  std::vector<ToldApplication> told;
  for (int k = 1; k <= applicationKindCount(); ++k) {
    for (const StandingVerdict& t : saves.told) {
      if (t.fileName != formDescriptor(kindAt(k)).fileName) continue;
      told.push_back({kindAt(k), t.savedSeconds,
                      t.state == ReviewState::Accepted   ? ToldVerdict::Accepted
                      : t.state == ReviewState::Declined ? ToldVerdict::Declined
                                                         : ToldVerdict::Held});
    }
  }
  if (!told.empty()) tellVerdicts(told);
  runProgram();
}

}  // namespace

namespace appgen {

int appgenMain(int argc, char** argv, const std::function<void(Options&)>& adjust) {
  std::string problem;
  std::optional<Options> options = parseCommandLine(argc, argv, problem);
  if (!options) {
    std::fprintf(stderr, "appgen: %s. %s\n", problem.c_str(), usageLine().c_str());
    return kUsageStatus;
  }
  if (!options->configFile.empty()) {
    // The whole file is checked before anything is drawn or written.
    ConfigProblems problems;
    std::optional<Group> chosen = readGroupConfig(options->configFile, problems);
    if (!chosen) {
      for (const ConfigProblem& p : problems) std::fprintf(stderr, "%s\n", problemLine(p).c_str());
      return kUsageStatus;
    }
    setModuleName(chosen->initials);
    setGroup(std::move(*chosen));
  }
  switch (options->mode) {
    case Options::Mode::PrintConfig:
      return printConfig(options->printFolder);
    case Options::Mode::Help:
    case Options::Mode::Version:
      std::fputs(options->mode == Options::Mode::Help ? helpText().c_str() : versionText().c_str(),
                 stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case Options::Mode::Local:
      return runLocalSession();  // no arguments: the program as it always was
    case Options::Mode::Export:
      return exportInbox(options->desk.inboxes, options->desk.format == DeskOptions::Format::Json,
                         options->desk.state);
    case Options::Mode::Review:
      return reviewInbox({options->desk.inboxes, options->desk.onVerdict,
                          options->desk.onVerdictLimitMs, options->desk.logFile});
    case Options::Mode::Door:
    case Options::Mode::Telnet:
      break;
  }
  if (adjust) adjust(*options);
  return runCallerSession(options->caller, runProgramForCaller);
}

}  // namespace appgen
