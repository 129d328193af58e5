#include "console/runtime/command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/runtime/clock.h"
#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "console/runtime/strays.h"
#include "console/runtime/unique_fd.h"

extern char** environ;

namespace appgen {

namespace {

void toDisplay(std::string_view bytes) {
  feedDisplay(console().display, bytes);
}

bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

void typeFile(const std::string& name, std::string& output) {
  UniqueFd fd(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    output += errno == ENOENT || errno == ENOTDIR ? "File not found\r\n" : "Access denied\r\n";
    return;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    output += "Access denied\r\n";
    return;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    // type stops at the end-of-file mark, Ctrl-Z.
    auto eof = chunk.find('\x1A');
    output += chunk.substr(0, eof);
    if (eof != std::string_view::npos) break;
  }
}

void deleteFile(const std::string& name, std::string& output) {
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0) {
    output += "File not found\r\n";
    return;
  }
  if (S_ISDIR(st.st_mode) || unlink(name.c_str()) != 0) output += "Access denied\r\n";
}

constexpr int kFrameGapMs = 20;  // the interpreter's output is shown at most this often
constexpr int kEndWaitMs = 500;  // how long each signal may take to end the interpreter
constexpr std::size_t kOutputPerWake = std::size_t{16} * 1024;  // then signals are looked at
constexpr std::size_t kLastOutputLimit = std::size_t{64} * 1024;

bool gBrokenOff = false;  // the last command was ended by Ctrl-C

ConsoleHost* host() {
  return console().host;
}

// Sleeps until `fd` is readable, keys come, a signal arrives or `timeoutMs`
// passes, through the host; with none, only on `fd`, looking again soon.
bool sleepFor(int fd, int timeoutMs) {
  return host() ? host()->waitForInputOr(fd, timeoutMs) : waitBriefly(fd, timeoutMs);
}

// Ctrl-C typed while the interpreter runs: taken out of the type-ahead,
// which otherwise stays as it is.
bool takeBreakKey() {
  takeArrivedKeys();
  return console().typeAhead.eraseFirst(charKey(code::kCtrlC));
}

// The interpreter runs in a process group of its own, so that it and
// whatever it started can be ended together. Its end is noticed without
// reaping it: until it is reaped its group's number cannot be taken by
// another process, so signalling the group never reaches a stranger. On
// Linux the program is a subreaper while it runs, so that what leaves the
// group (by setsid) comes back to it as a child, and is ended too. (On
// macOS such a process is left running.)
class Interpreter {
 public:
  explicit Interpreter(pid_t pid) : pid_(pid) {}
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;
  // However the wait ends, nothing of the interpreter outlives it: what it
  // left running is ended, and it is reaped.
  ~Interpreter() {
    signalGroup(SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    // Whatever escaped the group has come back as a child: it goes too, and
    // what it started after it.
    endOwnChildren();
    beSubreaper(false);
  }

  // Whether the interpreter itself has ended. A stopped one (say by SIGTTOU,
  // for touching the terminal from its own group) has not: it counts as hung.
  bool ended() {
    if (ended_) return true;
    siginfo_t info{};
    int got = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    ended_ = got == 0 && info.si_pid == pid_;
    return ended_;
  }

  // Ctrl-C: asks it to stop, then tells it, then makes it, each with a
  // bounded wait. A stopped interpreter is continued so that it can act.
  void end() {
    for (int sig : {SIGINT, SIGTERM, SIGKILL}) {
      signalGroup(sig);
      signalGroup(SIGCONT);
      std::int64_t deadline = monotonicMs() + kEndWaitMs;
      while (!ended()) {
        std::int64_t left = deadline - monotonicMs();
        if (left <= 0 && sig != SIGKILL) break;
        sleepFor(-1, left > 0 ? static_cast<int>(left) : 1);
      }
      if (ended_) return;
    }
  }

 private:
  void signalGroup(int sig) const { kill(-pid_, sig); }

  pid_t pid_;
  bool ended_ = false;
};

// Reads what the interpreter wrote onto the display, up to about `limit`
// bytes; false at end of file.
bool readOutput(int fd, std::size_t limit) {
  char buffer[4096];
  std::size_t taken = 0;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return false;
    if (n < 0) return true;  // nothing more for now
    toDisplay(std::string_view(buffer, static_cast<std::size_t>(n)));
    taken += static_cast<std::size_t>(n);
    if (taken >= limit || static_cast<std::size_t>(n) < sizeof buffer) return true;
  }
}

// Runs the interpreter until it ends, keeping the keyboard and the signals
// alive meanwhile: keys typed go on queuing as type-ahead, Ctrl-C ends the
// interpreter, and a shutdown signal or a lost terminal ends the program.
// It is the interpreter's own end that counts, not the end of its output,
// which a child left running in the background may hold open.
void superviseInterpreter(Interpreter& interpreter, int output) {
  bool open = true;
  bool unshown = false;
  std::int64_t lastShown = monotonicMs();
  for (;;) {
    if (host()) host()->checkInterrupts();
    if (interpreter.ended()) break;
    if (takeBreakKey()) {
      interpreter.end();
      gBrokenOff = true;
      break;
    }
    int timeout = -1;
    if (unshown) {
      std::int64_t wait = lastShown + kFrameGapMs - monotonicMs();
      timeout = wait < 0 ? 0 : static_cast<int>(wait);
    }
    bool readable = sleepFor(open ? output : -1, timeout);
    if (readable && open) {
      open = readOutput(output, kOutputPerWake);
      unshown = true;
    }
    if (unshown && monotonicMs() - lastShown >= kFrameGapMs) {
      if (host()) host()->present(consoleFrame());
      unshown = false;
      lastShown = monotonicMs();
    }
  }
  // What is already in the pipe is shown, without waiting for more.
  if (open) readOutput(output, kLastOutputLimit);
}

void runExternal(const char* interpreter, std::string_view line) {
  int fds[2];
  if (pipe(fds) != 0) raiseError(ErrorCode::IllegalFunctionCall, FailPlace::RunCommand);
  UniqueFd output(fds[0]), input(fds[1]);  // the interpreter's output, read here; and its end
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[1]);

  // The signals we ignore go back to their defaults for the interpreter,
  // which expects them so (handled ones are reset by exec itself). It gets a
  // process group of its own.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : kIgnoredSignals) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::string program(interpreter), slashC("/C"), tail(line);
  char* argv[] = {program.data(), slashC.data(), tail.data(), nullptr};
  pid_t pid = 0;
  // The interpreter is started directly, not through a shell, with a copy of
  // our environment.
  beSubreaper(true);
  int err = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  input.reset();
  if (err != 0) {
    beSubreaper(false);
    raiseError(
        err == ENOMEM || err == EAGAIN ? ErrorCode::OutOfMemory : ErrorCode::IllegalFunctionCall,
        FailPlace::RunCommand);
  }
  // Its exit status is not looked at.
  Interpreter running(pid);
  try {
    superviseInterpreter(running, output.get());
  } catch (const ProgramEnd& end) {
    // An end that is not a signal's (a caller's time limit) lets the
    // interpreter go as Ctrl-C does; a signal's goes at once.
    if (end.signal == 0) running.end();
    throw;
  }
}

}  // namespace

void runBuiltinCommand(std::string_view line, std::string& output) {
  line = trimBlanks(line);
  std::string_view word = line.substr(0, line.find(' '));
  std::string argument(trimBlanks(line.substr(word.size())));
  if (sameWord(word, "type") || sameWord(word, "del")) {
    if (argument.empty()) {
      output += "Required parameter missing\r\n";
    } else if (sameWord(word, "type")) {
      typeFile(argument, output);
    } else {
      deleteFile(argument, output);
    }
    return;
  }
  if (!word.empty()) output += "Bad command or file name\r\n";
}

void runCommand(std::string_view line) {
  if (line.size() > kMaxCommandLine) {
    raiseError(ErrorCode::IllegalFunctionCall, FailPlace::RunCommand);
  }
  Console& c = console();
  gBrokenOff = false;
  if (c.col > kColumns) lineEnd();
  beginDisplayOutput(c.display, c.screen, c.row, c.col);

  const char* interpreter = std::getenv("COMSPEC");
  if (interpreter != nullptr && *interpreter != '\0') {
    runExternal(interpreter, line);
    // It may have changed the terminal's modes behind our back.
    if (c.host) c.host->retakeTerminal();
  } else {
    std::string output;
    runBuiltinCommand(line, output);
    toDisplay(output);
  }

  // The console goes on from the display's cursor, in its own colours.
  c.row = c.display.row;
  c.col = c.display.col;
  if (c.row == kRows) lineEnd();
  for (; c.display.bells > 0; --c.display.bells) {
    if (c.host) c.host->beep();
  }
}

bool lastCommandBrokenOff() {
  return gBrokenOff;
}

}  // namespace appgen
