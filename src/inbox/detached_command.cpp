#include "inbox/detached_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "inbox/quoting.h"

namespace appgen {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Everything the session had, put back as a new process finds it: default
// signal dispositions, nothing blocked, and no descriptor but 0, 1 and 2.
void startAfresh() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
#if defined(__linux__) && defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
  if (close_range(3, ~0U, 0) == 0) return;
#endif
  long last = sysconf(_SC_OPEN_MAX);
  if (last < 0 || last > 65536) last = 65536;
  for (int fd = 3; fd < last; ++fd) close(fd);
}

void onto(int fd, int target) {
  if (fd != target) dup2(fd, target);
}

[[noreturn]] void runCommand(const DetachedCommand& command, int output) {
  setpgid(0, 0);  // a group of its own, so that all it starts ends with it
  int null = open("/dev/null", O_RDONLY);
  onto(null, 0);
  onto(output, 1);
  onto(output, 2);
  startAfresh();
  for (const auto& [name, value] : command.environment) setenv(name.c_str(), value.c_str(), 1);
  const std::vector<std::string>& words = command.words;
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  std::string said = "cannot run " + words[0] + ": " + std::strerror(errno) + "\n";
  [[maybe_unused]] ssize_t n = write(2, said.data(), said.size());
  _exit(127);
}

// The watcher: runs the command, reads its output, ends it at the limit,
// and logs how it ended.
[[noreturn]] void watch(const DetachedCommand& command, const SessionLog& log) {
  setsid();
  // In the root folder: the session's own folder goes when it ends.
  if (chdir("/") != 0) _exit(1);
  // Nothing of the caller's: not the connection (which would stay open
  // while the command runs), not the terminal, not the session's signals.
  int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) onto(null, fd);
  startAfresh();
  int pipeFds[2];
  if (pipe(pipeFds) != 0) _exit(1);
  std::int64_t start = nowMs(), end = start + command.limitMs;
  pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    runCommand(command, pipeFds[1]);
  }
  close(pipeFds[1]);
  std::string output;
  bool open = child > 0, timedOut = false;
  int status = 0;
  bool ended = false;
  while (child > 0 && !ended) {
    std::int64_t left = end - nowMs();
    if (left <= 0) {
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      timedOut = true;
      break;
    }
    if (open) {
      struct pollfd p {
        pipeFds[0], POLLIN, 0
      };
      if (poll(&p, 1, static_cast<int>(left)) > 0) {
        char buffer[4096];
        ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
          std::size_t keep =
              std::min(static_cast<std::size_t>(n), kDetachedOutputKept - output.size());
          output.append(buffer, keep);  // the rest is read and let go
        } else if (n == 0 || errno != EINTR) {
          open = false;
        }
      }
    } else {
      usleep(10000);  // its output is closed; it has little left to do
    }
    ended = waitpid(child, &status, WNOHANG) == child;
  }
  std::string how = child < 0  ? "end=\"cannot start\""
                    : timedOut ? "end=\"timed out\""
                    : WIFSIGNALED(status)
                        ? "end=signal signal=" + std::to_string(WTERMSIG(status))
                        : "end=exit status=" + std::to_string(WEXITSTATUS(status));
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  log.write(command.logHead + " " + how + " ms=" + std::to_string(nowMs() - start) +
            " output=" + quoteText(output));
  _exit(0);
}

}  // namespace

bool splitCommandWords(std::string_view command, std::vector<std::string>& words,
                       std::string& problem) {
  words.clear();
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (isBlank(c)) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      if (++i == command.size()) {
        problem = "a backslash ends it";
        return false;
      }
      word += command[i];
    } else if (c == '\'') {
      std::size_t close = command.find('\'', i + 1);
      if (close == std::string_view::npos) {
        problem = "a single quote is not closed";
        return false;
      }
      word += command.substr(i + 1, close - i - 1);
      i = close;
    } else if (c == '"') {
      // Inside double quotes a backslash keeps its meaning only before
      // what the quotes would otherwise end or change.
      for (++i;; ++i) {
        if (i >= command.size()) {
          problem = "a double quote is not closed";
          return false;
        }
        if (command[i] == '"') break;
        if (command[i] == '\\' && i + 1 < command.size() &&
            std::strchr("\"\\$`", command[i + 1]) != nullptr) {
          ++i;
        }
        word += command[i];
      }
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  if (words.empty()) {
    problem = "there is nothing to run";
    return false;
  }
  return true;
}

void runDetached(const DetachedCommand& command, const SessionLog& log) {
  if (command.words.empty()) return;
  auto cannotStart = [&] {
    log.write(command.logHead + " end=\"cannot start\" why=" + quoteText(std::strerror(errno)));
  };
  // The watcher is a grandchild, so that nobody has to wait for it: its
  // parent ends at once and is reaped here.
  pid_t parent = fork();
  if (parent == 0) {
    pid_t watcher = fork();
    if (watcher == 0) watch(command, log);
    if (watcher < 0) cannotStart();
    _exit(0);
  }
  if (parent < 0) {
    cannotStart();
    return;
  }
  while (waitpid(parent, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace appgen
