#include "door/caller_session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "console/model/telnet.h"
#include "console/runtime/clock.h"
#include "console/runtime/errors.h"
#include "console/runtime/files.h"
#include "console/terminal/terminal.h"
#include "console/terminal/terminal_session.h"
#include "door/caller_limits.h"
#include "door/drop_file.h"
#include "door/inbox.h"
#include "door/session_log.h"

namespace appgen {

namespace {

std::string absolute(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

// The milliseconds of a minute of the time limits.
int minuteMs() {
#if defined(APPGEN_TEST_HOOKS)
  // Tests only, and only in a build with the tests: shorter minutes.
  if (const char* scale = std::getenv("APPGEN_TEST_MINUTE_MS")) return std::atoi(scale);
#endif
  return 60000;
}

// How the program ran on the connection: `refused` is the status of a
// terminal that could not be taken over, if it was not.
struct Outcome {
  std::optional<int> refused;
  SessionEnd session;
};

// Why the session ended, as the log says it.
std::string endReason(const Outcome& outcome) {
  const SessionEnd& session = outcome.session;
  const ProgramEnd& end = session.end;
  if (outcome.refused) return "error status=" + std::to_string(*outcome.refused);
  if (end.signal == SIGHUP) return "hang-up";
  if (end.signal != 0) return "signal=" + std::to_string(end.signal);
  if (session.error) {
    return *session.error == ErrorCode::DeviceIoError ? "hang-up"
                                                      : "error=" + std::to_string(end.status);
  }
  if (end.status == CallerLimits::kTimeLimitStatus) return "time-limit";
  if (end.status == CallerLimits::kIdleStatus) return "idle";
  return "quit";
}

// The .app files in `folder`, for the log: "a.app,b.app in "FOLDER"", or "none".
std::string savedFiles(const std::optional<std::string>& folder) {
  std::string saved;
  if (!folder) return "none";
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(*folder, ignored)) {
    if (entry.path().extension() == ".app")
      saved += (saved.empty() ? "" : ",") + entry.path().filename().string();
  }
  return saved.empty() ? "none" : saved + " in " + quotedForLog(*folder);
}

class CallerSession {
 public:
  explicit CallerSession(const CallerOptions& options)
      : options_(options), telnet_(options.telnet) {}

  int run(const CallerProgram& program);

 private:
  // The steps, in order. The first four give false with the reason in
  // `problem` when the session cannot even begin.
  bool readTheDropFile(std::string& problem);
  bool takeTheConnection(std::string& problem);
  bool openTheInboxAndLog(std::string& problem);
  // A caller who cannot be served is told why, and it is logged: false.
  bool admitTheCaller();
  bool enterAPrivateFolder(std::string& problem);
  Outcome runTheProgram(const CallerProgram& program);
  void logTheEnd(const Outcome& outcome);
  void leaveThePrivateFolder();

  std::string folderFor(std::string_view handle);
  // Writes a line to the caller, outside the program's screens.
  void tell(const std::string& line);
  std::string who() const {
    return drop_ ? "node=" + std::to_string(drop_->node) + " mode=door" : "node=0 mode=telnet";
  }

  const CallerOptions& options_;
  std::optional<DropFile> drop_;  // a door's; a telnet caller has none
  bool telnet_;
  int connection_ = STDIN_FILENO;  // the caller: standard input and output, or a socket
  Inbox inbox_;
  SessionLog log_;
  std::string scratch_;                // the private folder
  std::string alias_;                  // the drop file's alias, or the telnet caller's handle
  std::optional<std::string> folder_;  // where the saves go, once the first is made
};

int CallerSession::run(const CallerProgram& program) {
  std::string problem;
  bool ready =
      readTheDropFile(problem) && takeTheConnection(problem) && openTheInboxAndLog(problem);
  if (ready && !admitTheCaller()) return 0;  // told why, and logged
  if (!ready || !enterAPrivateFolder(problem)) {
    std::fprintf(stderr, "appgen: %s\n", problem.c_str());
    return 1;
  }
  Outcome outcome = runTheProgram(program);
  logTheEnd(outcome);
  leaveThePrivateFolder();
  return outcome.refused ? *outcome.refused : finish(outcome.session.end);
}

bool CallerSession::readTheDropFile(std::string& problem) {
  if (telnet_) return true;
  drop_ = loadDropFile(options_.dropFile, problem);
  if (!drop_) {
    problem = options_.dropFile + ": " + problem;
    return false;
  }
  alias_ = drop_->alias;
  return true;
}

bool CallerSession::takeTheConnection(std::string& problem) {
  if (!drop_ || drop_->commType != 2) return true;
  // The BBS hands over the caller's socket: telnet on that descriptor.
  if (fcntl(drop_->handle, F_GETFD) < 0) {
    problem =
        options_.dropFile + ": socket handle " + std::to_string(drop_->handle) + " is not open";
    return false;
  }
  telnet_ = true;
  connection_ = drop_->handle;
  return true;
}

bool CallerSession::openTheInboxAndLog(std::string& problem) {
  if (!inbox_.open(absolute(options_.inbox), options_.maxFolders, problem)) return false;
  log_ = SessionLog(
      options_.logFile.empty() ? inbox_.path() + "/appgen.log" : absolute(options_.logFile),
      options_.syslog);
  return true;
}

bool CallerSession::admitTheCaller() {
  std::string problem;
  if (drop_ && !drop_->ansi) {
    tell("Application Generator needs an ANSI terminal.\r\n");
    log_.write(who() + " alias=" + quotedForLog(drop_->alias) + " end=no-ansi");
    return false;
  }
  // A caller new to a full inbox is told so at once, and nothing is written.
  if (inbox_.full() && !(drop_ && inbox_.folderFor(drop_->alias, false, problem))) {
    tell("Applications cannot be taken now. Please call again later.\r\n");
    log_.write(who() + " end=inbox-full");
    return false;
  }
  return true;
}

bool CallerSession::enterAPrivateFolder(std::string& problem) {
  // kvr.dat and the interpreter live in a folder of this process alone, so
  // that nodes side by side never meet there.
  const char* tmp = std::getenv("TMPDIR");
  std::string scratch =
      std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/appgen-XXXXXX";
  if (mkdtemp(scratch.data()) == nullptr || chdir(scratch.c_str()) != 0) {
    problem = std::string("cannot make a private folder: ") + std::strerror(errno);
    return false;
  }
  scratch_ = scratch;
  return true;
}

std::string CallerSession::folderFor(std::string_view handle) {
  // A drop-file alias owns its folder; a telnet caller gets a new folder of
  // its own, named after the handle. Either is found or made at the first
  // save, and kept for the session.
  if (!folder_) {
    std::string why;
    if (!drop_) alias_ = handle;
    folder_ = drop_ ? inbox_.folderFor(alias_, true, why) : inbox_.newFolderFor(alias_, why);
    if (!folder_) raiseError(ErrorCode::PermissionDenied, FailPlace::CreateFile);
  }
  return *folder_;
}

Outcome CallerSession::runTheProgram(const CallerProgram& program) {
  forceFileMode(0600);
  Terminal terminal(connection_, connection_ == STDIN_FILENO ? STDOUT_FILENO : connection_);
  terminal.setCaller(true);
  terminal.setTelnet(telnet_);
  // The minutes the BBS allows, and the idle limit.
  int minute = minuteMs();
  std::int64_t now = monotonicMs();
  CallerLimits limits(drop_ ? now + std::int64_t{drop_->minutesLeft} * minute : 0,
                      options_.idleMinutes * minute, minute, now);
  terminal.setSessionClock(&limits);
  Outcome outcome;
  outcome.refused = startTerminal(terminal);
  if (!outcome.refused) {
    SaveFolder saveFolder = [this](std::string_view handle) { return folderFor(handle); };
    outcome.session = runOnTerminal(terminal, [&] { program(saveFolder); });
  }
  return outcome;
}

void CallerSession::logTheEnd(const Outcome& outcome) {
  log_.write(who() + " alias=" + quotedForLog(alias_) + " files=" + savedFiles(folder_) +
             " end=" + endReason(outcome));
}

void CallerSession::leaveThePrivateFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch_, ignored);
}

void CallerSession::tell(const std::string& line) {
  std::string bytes = telnet_ ? telnetEscape(line) : line;
  [[maybe_unused]] ssize_t n =
      write(connection_ == STDIN_FILENO ? STDOUT_FILENO : connection_, bytes.data(), bytes.size());
}

}  // namespace

int runCallerSession(const CallerOptions& options, const CallerProgram& program) {
  return CallerSession(options).run(program);
}

}  // namespace appgen
