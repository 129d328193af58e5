// A program the tests (or the benchmarks) start: a child process that is
// killed and reaped when its owner ends, however the test ends; and the one
// way to start the program on a connection, as a super-server or a BBS
// hands one over.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace appgen::e2e {

class ChildProcess {
 public:
  ChildProcess() = default;
  // `leadsGroup`: it leads a process group of its own, which ends with it.
  explicit ChildProcess(pid_t pid, bool leadsGroup = false) : pid_(pid), group_(leadsGroup) {}
  ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), group_(other.group_) {
    other.pid_ = -1;
  }
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
      stop();
      pid_ = other.pid_;
      group_ = other.group_;
      other.pid_ = -1;
    }
    return *this;
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { stop(); }

  pid_t pid() const { return pid_; }
  explicit operator bool() const { return pid_ > 0; }

  // Waits up to `seconds` for it to end by itself, into `status`; one still
  // there then is stopped (a failure, not a hang). Whether it ended by itself.
  bool endedWithin(double seconds, int& status) {
    if (pid_ <= 0) return false;
    for (int i = 0; i < seconds * 100; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      usleep(10000);
    }
    stop();
    return false;
  }

  // Ends it now and reaps it: `signal` first (to its group, when it leads
  // one), so that the program ends in order and removes its private folder;
  // then, after two seconds, SIGKILL for whatever is left of it.
  void stop(int signal = SIGTERM) {
    if (pid_ <= 0) return;
    kill(group_ ? -pid_ : pid_, signal);
    if (signal != SIGKILL) {
      for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(10000);
      kill(group_ ? -pid_ : pid_, SIGKILL);
    }
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool group_ = false;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Where the program finds its connection.
enum class ConnectionAs {
  StandardIo,   // standard input and output, as a super-server gives it
  Descriptor3,  // descriptor 3, the rest /dev/null: a socket a BBS names in its drop file
};

// `binary` with `arguments`, started in `dir` on the descriptor `end`, with
// the variables of `environment` set and COMSPEC unset; it keeps no other
// descriptor of the test's but standard error (none at all on descriptor 3).
inline ChildProcess startOnConnection(const std::string& dir, const char* binary,
                                      const std::vector<std::string>& arguments,
                                      const Environment& environment, int end,
                                      ConnectionAs as = ConnectionAs::StandardIo) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    int keep = 3;
    if (as == ConnectionAs::StandardIo) {
      dup2(end, 0);
      dup2(end, 1);
    } else {
      if (end == 3 ? fcntl(3, F_SETFD, 0) != 0 : dup2(end, 3) < 0) _exit(120);
      int null = open("/dev/null", O_RDWR);
      for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
      if (null > 3) close(null);
      keep = 4;
    }
    for (int fd = keep; fd < 1024; ++fd) close(fd);
    unsetenv("COMSPEC");
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>("appgen")};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary, argv.data());
    _exit(127);
  }
  return ChildProcess(pid);
}

// The same on one end of a new socket pair of `type`; the other end, the
// caller's (for a RawClient to adopt), goes to `caller`.
inline ChildProcess startOnSocketPair(const std::string& dir, const char* binary,
                                      const std::vector<std::string>& arguments,
                                      const Environment& environment, int& caller,
                                      int type = SOCK_STREAM) {
  int pair[2];
  caller = -1;
  if (socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, pair) != 0) return ChildProcess();
  ChildProcess child = startOnConnection(dir, binary, arguments, environment, pair[1]);
  close(pair[1]);
  caller = pair[0];
  return child;
}

}  // namespace appgen::e2e
