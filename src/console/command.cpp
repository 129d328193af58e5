/*
 * Runs one command line and shows its output on the console's screen. The line goes to the
 * interpreter that COMSPEC names or, when that is unset or empty, to a small built-in set of type
 * and del. Either way the output bytes pass through the console's ANSI display, which is first
 * pointed at the current screen and cursor; afterwards the cursor is taken back from it and the
 * bells it counted are sounded.
 */
#include "console/command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/errors.h"

extern char** environ;

namespace appgen {

namespace {

void toDisplay(std::string_view bytes) {
  feedDisplay(console().display, bytes);
}

bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower needs a value in unsigned char's range; a plain char above 127 could be
           // negative.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

void typeFile(const std::string& name, void (*output)(std::string_view)) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    output(errno == ENOENT || errno == ENOTDIR ? "File not found\r\n" : "Access denied\r\n");
    return;
  }
  struct stat st {};
  // Checked on the open descriptor, so the file judged is the file read; folders and devices are
  // refused.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    output("Access denied\r\n");
    return;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    // type stops at the end-of-file mark, Ctrl-Z.
    auto eof = chunk.find('\x1A');
    // Without a Ctrl-Z, eof is npos and substr gives the whole chunk; with one, only the bytes
    // before it.
    output(chunk.substr(0, eof));
    if (eof != std::string_view::npos) break;
  }
  close(fd);
}

void deleteFile(const std::string& name, void (*output)(std::string_view)) {
  struct stat st {};
  // lstat looks at a link itself, and unlink removes the link, not its target.
  if (lstat(name.c_str(), &st) != 0) {
    output("File not found\r\n");
    return;
  }
  if (S_ISDIR(st.st_mode) || unlink(name.c_str()) != 0) output("Access denied\r\n");
}

// Kills and reaps the child if the wait for it is cut short.
struct ChildGuard {
  pid_t pid;
  bool reaped = false;
  ~ChildGuard() {
    if (reaped) return;
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
};

void runExternal(const char* interpreter, std::string_view line) {
  int fds[2];
  if (pipe(fds) != 0) raiseError(ErrorCode::IllegalFunctionCall, FailPlace::RunCommand);
  // The child must not inherit the read end; it needs only the write end, given to it below as its
  // output.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Standard output and error share one pipe, so their bytes arrive in the order written.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[1]);

  // The signals we ignore (SIGPIPE, SIGXFSZ) go back to their defaults for
  // the interpreter, which expects them so.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  // argv takes pointers to writable characters, so these are copies; they also supply the final
  // null that a string_view need not have.
  std::string program(interpreter), slashC("/C"), tail(line);
  char* argv[] = {program.data(), slashC.data(), tail.data(), nullptr};
  pid_t pid = 0;
  // The interpreter is started directly, not through a shell, with a copy of
  // our environment.
  int err = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // Our copy of the write end has to go, or the read below would never see the end of the output.
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    raiseError(
        err == ENOMEM || err == EAGAIN ? ErrorCode::OutOfMemory : ErrorCode::IllegalFunctionCall,
        FailPlace::RunCommand);
  }
  ChildGuard guard{pid};
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      if (console().host) console().host->checkInterrupts();
      continue;
    }
    if (n <= 0) break;
    toDisplay(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  close(fds[0]);
  // Its exit status is not looked at.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    if (console().host) console().host->checkInterrupts();
  }
  // From here the process id may be reused, so the guard must not kill it.
  guard.reaped = true;
}

}  // namespace

// The line " TYPE  a b " gives the word TYPE and the argument "a b": all after the word is one
// file name, inner blanks included.
void runBuiltinCommand(std::string_view line, void (*output)(std::string_view)) {
  line = trimBlanks(line);
  std::string_view word = line.substr(0, line.find(' '));
  std::string argument(trimBlanks(line.substr(word.size())));
  if (sameWord(word, "type") || sameWord(word, "del")) {
    if (argument.empty()) {
      output("Required parameter missing\r\n");
    } else if (sameWord(word, "type")) {
      typeFile(argument, output);
    } else {
      deleteFile(argument, output);
    }
    return;
  }
  if (!word.empty()) output("Bad command or file name\r\n");
}

void runCommand(std::string_view line) {
  if (line.size() > kMaxCommandLine) {
    raiseError(ErrorCode::IllegalFunctionCall, FailPlace::RunCommand);
  }
  Console& c = console();
  if (c.col > kColumns) lineEnd();
  beginDisplayOutput(c.display, c.screen, c.row, c.col);

  const char* interpreter = std::getenv("COMSPEC");
  if (interpreter != nullptr && *interpreter != '\0') {
    runExternal(interpreter, line);
  } else {
    runBuiltinCommand(line, toDisplay);
  }

  // The console goes on from the display's cursor, in its own colours.
  c.row = c.display.row;
  c.col = c.display.col;
  if (c.row == kRows) lineEnd();
  // Counted down to zero, so no bell is left over for the next command.
  for (; c.display.bells > 0; --c.display.bells) {
    if (c.host) c.host->beep();
  }
}

}  // namespace appgen
