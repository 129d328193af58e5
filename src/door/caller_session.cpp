#include "door/caller_session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/runtime/clock.h"
#include "console/runtime/errors.h"
#include "console/runtime/files.h"
#include "console/runtime/unique_fd.h"
#include "console/terminal/terminal.h"
#include "console/terminal/terminal_session.h"
#include "door/caller_io.h"
#include "door/caller_limits.h"
#include "door/drop_file.h"
#include "door/inbox.h"
#include "door/last_words.h"
#include "door/on_save.h"
#include "door/private_folder.h"
#include "inbox/layout.h"
#include "inbox/quoting.h"
#include "inbox/session_log.h"

namespace appgen {

namespace {

constexpr int kConnectWaitMs = 5000;  // how long a BBS that waits for its door may take to answer

std::string absolute(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

// How the program ran on the connection: `refused` is the status of a
// terminal that could not be taken over, if it was not.
struct Outcome {
  std::optional<int> refused;
  std::string why;  // with `refused`: what the terminal said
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

// The files this session saved, for the log: "a.app","b.app" in "FOLDER",
// or none.
std::string savedFiles(const std::vector<std::string>& names, const std::string& folder) {
  if (names.empty()) return "none";
  std::string saved;
  for (const std::string& name : names) saved += (saved.empty() ? "" : ",") + quoteText(name);
  return saved + " in " + quoteText(folder);
}

class CallerSession {
 public:
  explicit CallerSession(const CallerOptions& options) : options_(options) {
    if (options.telnet) link_ = Link::Telnet;
  }

  int run(const CallerProgram& program);

 private:
  // The steps, in order. Each of the first gives false when the session
  // cannot go on, with the reason in `problem_`.
  void openTheInboxAndLog();
  bool readTheDropFile();
  bool takeTheConnection();
  bool admitTheCaller();
  bool enterAPrivateFolder();
  Outcome runTheProgram(const CallerProgram& program);
  void logTheEnd(const Outcome& outcome);
  void leaveThePrivateFolder();

  // A session that cannot go on: said on standard error and logged; and
  // once the caller's connection is known, `toCaller` is said to them too.
  int refuse(const std::string& end, int status, const char* toCaller);
  int folderFor(std::string_view handle);
  void noteSaved(std::string_view fileName);
  std::string logLine(const std::string& end) const;
  // The node (0 until a drop file names it) and the mode.
  std::string who() const {
    return "node=" + std::to_string(drop_ ? drop_->node : 0) +
           (options_.telnet ? " mode=telnet" : " mode=door");
  }

  const CallerOptions& options_;
  std::optional<DropFile> drop_;  // a door's; a telnet caller has none
  Link link_ = Link::Caller;
  CallerIo io_ = CallerIo::Stdio;
  bool connected_ = false;                       // the caller's connection is known
  int in_ = STDIN_FILENO, out_ = STDOUT_FILENO;  // the caller
  Inbox inbox_;
  bool inboxOpen_ = false;
  SessionLog log_;
  std::string problem_;
  int status_ = 0;                        // of a caller that was not let in
  PrivateFolder private_;                 // for kvr.dat and the interpreter
  std::string alias_;                     // the drop file's alias, or the telnet caller's handle
  std::string folder_;                    // where the saves go, once the first is made
  std::vector<std::string> saved_;        // what this session saved there
  std::unique_ptr<CommandQueue> onSave_;  // --on-save's, from the first save on
};

constexpr char kCannotTakeThem[] = "Applications cannot be taken now. Please call again later.\r\n";
constexpr char kOnAnotherNode[] =
    "You are already in the door on another node. Please call again later.\r\n";

int CallerSession::run(const CallerProgram& program) {
  // The log is open before anything can fail, so that every refusal is in it.
  openTheInboxAndLog();
  if (!readTheDropFile()) return refuse("error", 1, nullptr);
  if (!takeTheConnection()) return refuse("error", 1, nullptr);
  if (!inboxOpen_) {
    return inbox_.notOwn() ? refuse("not-own", kNotOwnStatus, kCannotTakeThem)
                           : refuse("error", 1, kCannotTakeThem);
  }
  if (!admitTheCaller()) return status_;
  if (!enterAPrivateFolder()) return refuse("error", 1, kCannotTakeThem);
  Outcome outcome = runTheProgram(program);
  logTheEnd(outcome);
  leaveThePrivateFolder();
  if (outcome.refused) {
    std::fprintf(stderr, "appgen: %s\n", outcome.why.c_str());
    sayAndHold(in_, out_, link_ == Link::Telnet, kCannotTakeThem, CallerLimits::kHoldMs);
    return *outcome.refused;
  }
  return finish(outcome.session.end);
}

void CallerSession::openTheInboxAndLog() {
  inboxOpen_ = inbox_.open(absolute(options_.inbox), options_.maxFolders, problem_);
  // Without an inbox the log can only be where --log says, if anywhere.
  std::string path = !options_.logFile.empty() ? absolute(options_.logFile)
                     : inboxOpen_              ? inbox_.path() + "/" + kLogName
                                               : std::string();
  log_ = SessionLog(path, options_.syslog);
  // No caller's folder takes the log's name.
  std::filesystem::path log(path);
  if (inboxOpen_ && log.parent_path() == std::filesystem::path(inbox_.path())) {
    inbox_.reserveName(log.filename().string());
  }
}

bool CallerSession::readTheDropFile() {
  if (options_.telnet) return true;
  std::string why;
  drop_ = loadDropFile(options_.dropFile, why);
  if (!drop_) {
    problem_ = options_.dropFile + ": " + why;
    return false;
  }
  alias_ = drop_->alias;
  return true;
}

bool CallerSession::takeTheConnection() {
  if (drop_ && !options_.connectHost.empty()) {
    // A socket door: the BBS waits for the door to connect, and still runs
    // it on a pseudo-terminal that nobody reads, which has the caller's size.
    io_ = CallerIo::Connect;
    int fd = connectToBbs(options_.connectHost, options_.connectPort, kConnectWaitMs, problem_);
    if (fd < 0) return false;
    if (UniqueFd null{open("/dev/null", O_WRONLY | O_CLOEXEC)}) {
      dup2(null.get(), STDOUT_FILENO);  // nothing may wait there for a reader
    }
    link_ = Link::Socket;
    in_ = out_ = fd;
  } else if (drop_) {
    io_ = callerIoFor(*drop_, isOpenSocket(drop_->handle), isatty(STDIN_FILENO) != 0);
    if (io_ == CallerIo::Socket) {
      // The BBS hands over a socket: the caller's own telnet connection,
      // negotiated already, or one of its own that it relays in telnet.
      link_ = Link::DoorSocket;
      in_ = out_ = drop_->handle;
    }
  }
  connected_ = true;
  return true;
}

bool CallerSession::admitTheCaller() {
  if (drop_ && !drop_->ansi) {
    log_.write(logLine("no-ansi") + " status=0");
    sayAndHold(in_, out_, link_ == Link::Telnet,
               "Application Generator needs an ANSI terminal.\r\n", CallerLimits::kHoldMs);
    status_ = 0;
    return false;
  }
  // Before the form: the alias's lock, its folder if it has one, or a place
  // under the cap. A caller new to a full inbox is told so at once.
  switch (inbox_.admit(drop_ ? std::string_view(drop_->alias) : std::string_view(), problem_)) {
    case Inbox::Admission::Admitted:
      return true;
    case Inbox::Admission::Full:
      log_.write(logLine("inbox-full") + " status=0");
      sayAndHold(in_, out_, link_ == Link::Telnet, kCannotTakeThem, CallerLimits::kHoldMs);
      status_ = 0;
      return false;
    case Inbox::Admission::Busy:
      status_ = refuse("busy", kBusyStatus, kOnAnotherNode);
      return false;
    case Inbox::Admission::NotOwn:
      status_ = refuse("not-own", kNotOwnStatus, kCannotTakeThem);
      return false;
    case Inbox::Admission::Failed:
      status_ = refuse("error", 1, kCannotTakeThem);
      return false;
  }
  return false;
}

bool CallerSession::enterAPrivateFolder() {
  return private_.enter(problem_);
}

int CallerSession::refuse(const std::string& end, int status, const char* toCaller) {
  std::fprintf(stderr, "appgen: %s\n", problem_.c_str());
  log_.write(logLine(end) + " status=" + std::to_string(status) + " why=" + quoteText(problem_));
  if (connected_ && toCaller != nullptr) {
    sayAndHold(in_, out_, link_ == Link::Telnet, toCaller, CallerLimits::kHoldMs);
  }
  return status;
}

std::string CallerSession::logLine(const std::string& end) const {
  return who() + " io=" + std::string(callerIoName(io_)) + " alias=" + quoteText(alias_) +
         " files=" + savedFiles(saved_, folder_) + " end=" + end;
}

int CallerSession::folderFor(std::string_view handle) {
  // A drop-file alias owns its folder; a telnet caller gets a new folder of
  // its own, named after the handle. Either is found or made at the first
  // save, and kept open for the session: a save never goes by its path.
  std::string why;
  if (!drop_ && folder_.empty()) alias_ = handle;
  std::optional<Inbox::Folder> folder =
      drop_ ? inbox_.folderFor(alias_, why) : inbox_.newFolderFor(alias_, why);
  if (!folder) raiseError(ErrorCode::PermissionDenied, FailPlace::CreateFile);
  folder_ = folder->path;
  return folder->fd;
}

void CallerSession::noteSaved(std::string_view fileName) {
  if (!options_.onSave.empty()) {
    // The queue starts with the first save, when the caller's folder is known.
    if (!onSave_) {
      onSave_ = onSaveQueue(options_.onSave, {alias_, folder_, drop_ ? drop_->node : 0}, log_,
                            who(), options_.onSaveLimitMs, inbox_.commandSlots());
    }
    onSave_->notify(fileName);
  }
  for (const std::string& name : saved_) {
    if (name == fileName) return;
  }
  saved_.emplace_back(fileName);
}

Outcome CallerSession::runTheProgram(const CallerProgram& program) {
  forceFileMode(0600);
  Terminal terminal(in_, out_);
  terminal.setLink(link_, isatty(STDIN_FILENO) ? STDIN_FILENO : -1);
  // The minutes the BBS allows, and the idle limit.
  int minute = options_.minuteMs;
  std::int64_t now = monotonicMs();
  CallerLimits limits(drop_ ? now + std::int64_t{drop_->minutesLeft} * minute : 0,
                      options_.idleMinutes * minute, minute, now);
  terminal.setSessionClock(&limits);
  Outcome outcome;
  try {
    if (std::optional<TerminalRefusal> refusal = terminal.start()) {
      outcome.refused = refusal->status;
      outcome.why = refusal->why;
    }
  } catch (const ProgramEnd& end) {
    // A shutdown signal while the terminal was being asked about itself.
    terminal.restore();
    outcome.session.end = end;
    return outcome;
  }
  if (!outcome.refused) {
    CallerSaves saves{[this](std::string_view handle) { return folderFor(handle); },
                      [this](std::string_view fileName) { noteSaved(fileName); },
                      {}};
    // Only a door caller, whom the BBS knows: a telnet handle is anyone's.
    if (options_.tellCallers && drop_) saves.told = inbox_.standingVerdicts();
    outcome.session = runOnTerminal(terminal, [&] { program(saves); });
  }
  return outcome;
}

void CallerSession::logTheEnd(const Outcome& outcome) {
  std::string line = logLine(endReason(outcome));
  if (outcome.refused) line += " why=" + quoteText(outcome.why);
  log_.write(line);
}

void CallerSession::leaveThePrivateFolder() {
  private_.leave();
}

}  // namespace

int runCallerSession(const CallerOptions& options, const CallerProgram& program) {
  return CallerSession(options).run(program);
}

}  // namespace appgen
