#include "control/sessions.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "applications/application_file.h"
#include "console/model/telnet.h"
#include "console/runtime/clock.h"
#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "console/runtime/files.h"
#include "console/runtime/program_end.h"
#include "console/terminal/terminal.h"
#include "control/drop_file.h"
#include "control/inbox.h"
#include "control/program.h"

namespace appgen {

namespace {

// Runs the program on a started terminal, and gives the terminal back. Two
// ways out, nested: an error becomes the fatal stop, which gives a status;
// and the program's end (Quit, or a shutdown signal) can come from
// anywhere, the fatal stop's own key wait included.
struct SessionEnd {
  ProgramEnd end;
  std::optional<ErrorCode> error;  // the error of a fatal stop, if there was one
};

SessionEnd runOnTerminal(Terminal& terminal) {
  resetConsole(&terminal);
  SessionEnd session;
  try {
    try {
      runProgram();
    } catch (const ProgramError& failure) {
      session.error = failure.code;
      session.end.status = fatalStop(failure);
    }
  } catch (const ProgramEnd& programEnd) {
    session.end = programEnd;
  }
  abandonOpenFile();
  removeHeldFile();
  terminal.restore();
  return session;
}

// Ends by the signal that asked for it, so that the parent sees why.
int finish(const ProgramEnd& end) {
  if (end.signal != 0) {
    signal(end.signal, SIG_DFL);
    raise(end.signal);
  }
  return end.status;
}

int startOrExit(Terminal& terminal) {
  try {
    terminal.start();
  } catch (const TerminalUnavailable& unavailable) {
    std::fprintf(stderr, "appgen: %s\n", unavailable.what());
    return unavailable.status;
  } catch (const ProgramEnd& end) {
    // A shutdown signal while the terminal was being asked about itself.
    terminal.restore();
    return std::max(1, finish(end));
  }
  return -1;
}

// The drop file's text, read with a bound; false with the reason.
bool readDropFile(const std::string& path, std::string& text, std::string& problem) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    problem = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    problem = "not a regular file";
    return false;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxDropFileSize) break;  // the parser says it is too large
  }
  close(fd);
  return true;
}

std::string timestamp() {
  std::time_t now = std::time(nullptr);
  struct tm utc {};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// One line a session, appended, for the sysop; to syslog too when asked.
void logSession(const Options& options, const std::string& logPath, const std::string& line) {
  std::string entry = timestamp() + " " + line + "\n";
  int fd = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    [[maybe_unused]] ssize_t n = write(fd, entry.data(), entry.size());
    close(fd);
  }
  if (options.syslog) {
    openlog("appgen", LOG_PID, LOG_USER);
    syslog(LOG_INFO, "%s", line.c_str());
    closelog();
  }
}

std::string absolute(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

}  // namespace

int runLocalSession() {
  static Terminal terminal;
  if (int status = startOrExit(terminal); status >= 0) return status;
  return finish(runOnTerminal(terminal).end);
}

int runCallerSession(const Options& options) {
  std::string problem;
  std::optional<DropFile> drop;
  bool telnet = options.mode == Options::Mode::Telnet;
  int connection = STDIN_FILENO;
  if (!telnet) {
    std::string text;
    if (readDropFile(options.dropFile, text, problem)) drop = parseDropFile(text, problem);
    if (!drop) {
      std::fprintf(stderr, "appgen: %s: %s\n", options.dropFile.c_str(), problem.c_str());
      return 1;
    }
    if (drop->commType == 2) {
      // The BBS hands over the caller's socket: telnet on that descriptor.
      if (fcntl(drop->handle, F_GETFD) < 0) {
        std::fprintf(stderr, "appgen: %s: socket handle %d is not open\n", options.dropFile.c_str(),
                     drop->handle);
        return 1;
      }
      telnet = true;
      connection = drop->handle;
    }
  }
  Inbox inbox;
  if (!inbox.open(absolute(options.inbox), options.maxFolders, problem)) {
    std::fprintf(stderr, "appgen: %s\n", problem.c_str());
    return 1;
  }
  std::string logPath =
      options.logFile.empty() ? inbox.path() + "/appgen.log" : absolute(options.logFile);
  std::string who =
      drop ? "node=" + std::to_string(drop->node) + " mode=door" : "node=0 mode=telnet";
  auto tell = [&](const std::string& line) {
    std::string bytes = telnet ? telnetEscape(line) : line;
    [[maybe_unused]] ssize_t n =
        write(connection == STDIN_FILENO ? STDOUT_FILENO : connection, bytes.data(), bytes.size());
  };
  if (drop && !drop->ansi) {
    tell("Application Generator needs an ANSI terminal.\r\n");
    logSession(options, logPath, who + " alias=" + quotedForLog(drop->alias) + " end=no-ansi");
    return 0;
  }
  // A caller new to a full inbox is told so at once, and nothing is written.
  if (inbox.full() && !(drop && inbox.folderFor(drop->alias, false, problem))) {
    tell("Applications cannot be taken now. Please call again later.\r\n");
    logSession(options, logPath, who + " end=inbox-full");
    return 0;
  }

  // kvr.dat and the interpreter live in a folder of this process alone, so
  // that nodes side by side never meet there.
  const char* tmp = std::getenv("TMPDIR");
  std::string scratch =
      std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/appgen-XXXXXX";
  if (mkdtemp(scratch.data()) == nullptr || chdir(scratch.c_str()) != 0) {
    std::fprintf(stderr, "appgen: cannot make a private folder: %s\n", std::strerror(errno));
    return 1;
  }

  // A drop-file alias owns its folder; a telnet caller, who has no identity,
  // gets a new folder of its own, named after the handle. Either is found or
  // made at the first save, and kept for the session.
  std::string alias = drop ? drop->alias : "";
  std::optional<std::string> folder;
  setApplicationFolder([&](const ApplicationRecord& record) {
    if (!folder) {
      std::string why;
      if (!drop) alias = record.answers[0];
      folder = drop ? inbox.folderFor(alias, true, why) : inbox.newFolderFor(alias, why);
      if (!folder) raiseError(ErrorCode::PermissionDenied, FailPlace::CreateFile);
    }
    return *folder;
  });
  forceFileMode(0600);

  Terminal terminal(connection, connection == STDIN_FILENO ? STDOUT_FILENO : connection);
  terminal.setCaller(true);
  terminal.setTelnet(telnet);
  // The minutes the BBS allows, and the idle limit.
  int minuteMs = 60000;
#if defined(APPGEN_TEST_HOOKS)
  // Tests only, and only in a build with the tests: shorter minutes.
  if (const char* scale = std::getenv("APPGEN_TEST_MINUTE_MS")) minuteMs = std::atoi(scale);
#endif
  std::int64_t now = monotonicMs();
  terminal.setTimeLimits(drop ? now + std::int64_t{drop->minutesLeft} * minuteMs : 0,
                         options.idleMinutes * minuteMs, minuteMs);
  int status = startOrExit(terminal);
  SessionEnd session;
  if (status < 0) session = runOnTerminal(terminal);
  const ProgramEnd& end = session.end;
  std::string reason = status >= 0            ? "error status=" + std::to_string(status)
                       : end.signal == SIGHUP ? std::string("hang-up")
                       : end.signal != 0      ? "signal=" + std::to_string(end.signal)
                       : session.error        ? (*session.error == ErrorCode::DeviceIoError
                                                     ? std::string("hang-up")
                                                     : "error=" + std::to_string(end.status))
                       : end.status == Terminal::kTimeLimitStatus ? std::string("time-limit")
                       : end.status == Terminal::kIdleStatus      ? std::string("idle")
                                                                  : std::string("quit");
  std::string saved;
  if (folder) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(*folder, ignored)) {
      if (entry.path().extension() == ".app")
        saved += (saved.empty() ? "" : ",") + entry.path().filename().string();
    }
    if (!saved.empty()) saved += " in " + quotedForLog(*folder);
  }
  logSession(options, logPath,
             who + " alias=" + quotedForLog(alias) + " files=" + (saved.empty() ? "none" : saved) +
                 " end=" + reason);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return status >= 0 ? status : finish(end);
}

}  // namespace appgen
