// The real program on a bare pseudo-terminal, driven byte by byte: for the
// end-to-end tests and the whole-program benchmark.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace appgen::e2e {

struct PtyOptions {
  int rows = 25, cols = 80;
  // The program runs as a job of its own under a small parent in the same
  // session, as a job-control shell would start it, so that SIGTSTP really
  // stops it. Otherwise it is the session's leader.
  bool jobControl = false;
  const char* locale = "C.UTF-8";  // LANG and LC_ALL; nullptr leaves both unset
  const char* term = "xterm";
  bool trueColour = false;  // COLORTERM=truecolor
  std::string comspec{};    // the interpreter; none (the built-in one) when empty
  // Another program to run in its place, with its arguments (the benchmark's peers).
  std::vector<std::string> command{};
};

class PtyProgram {
 public:
  // The exit status with job control when the program left the terminal non-blocking.
  static constexpr int kLeftNonBlocking = 125;

  explicit PtyProgram(const std::filesystem::path& dir, const PtyOptions& options = {}) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(120);
      unsetenv("COMSPEC");
      if (!options.comspec.empty()) setenv("COMSPEC", options.comspec.c_str(), 1);
      unsetenv("COLORTERM");
      unsetenv("ESCDELAY");
      setenv("TERM", options.term, 1);  // whatever the test runner's own terminal is
      if (options.trueColour) setenv("COLORTERM", "truecolor", 1);
      unsetenv("LC_CTYPE");
      if (options.locale != nullptr) {
        setenv("LANG", options.locale, 1);
        setenv("LC_ALL", options.locale, 1);
      } else {
        unsetenv("LANG");
        unsetenv("LC_ALL");
      }
      if (options.jobControl) {
        pid_t job = fork();
        if (job == 0) {
          setpgid(0, 0);
          signal(SIGTTOU, SIG_IGN);
          tcsetpgrp(STDIN_FILENO, getpgrp());
          signal(SIGTTOU, SIG_DFL);
          execl(APPGEN_BINARY, "appgen", static_cast<char*>(nullptr));
          _exit(127);
        }
        // Waits through stops and continues, like a shell waiting for its job.
        int status = 0;
        while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        // The terminal must be as the program found it. The file flags are
        // shared with this parent, as with a shell: a non-blocking terminal
        // left behind says so in the status.
        if (fcntl(STDIN_FILENO, F_GETFL) & O_NONBLOCK) _exit(kLeftNonBlocking);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      }
      if (!options.command.empty()) {
        std::vector<char*> args;
        for (const std::string& arg : options.command)
          args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
      }
      execl(APPGEN_BINARY, "appgen", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // The program's own pid: the job's, with job control.
  pid_t programPid() const {
    std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                           "/children");
    pid_t child = 0;
    return children >> child ? child : pid_;
  }

  // The terminal's modes as the program's side of the pty has them.
  struct termios modes() const {
    struct termios t {};
    tcgetattr(master_, &t);
    return t;
  }

  ~PtyProgram() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Everything the program sends until it has been quiet for `quietMs`;
  // with `lastByte`, also when the last of it came.
  std::string readUntilQuiet(int quietMs = 300,
                             std::chrono::steady_clock::time_point* lastByte = nullptr) {
    std::string out;
    char buffer[8192];
    for (;;) {
      struct pollfd fd {
        master_, POLLIN, 0
      };
      if (poll(&fd, 1, quietMs) <= 0) return out;
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return out;
      if (lastByte) *lastByte = std::chrono::steady_clock::now();
      out.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Writes all of `bytes`; a terminal that takes less is a broken test.
  void send(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("short write to the pseudo-terminal");
    }
  }

  // Reads into `got` until `done(got)` holds (true), or `seconds` have passed
  // or the program has gone (false).
  bool readUntil(const std::function<bool(std::string&)>& done, std::string& got, double seconds) {
    char buffer[65536];
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done(got)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd fd {
        master_, POLLIN, 0
      };
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads until `text` has come (true), or `seconds` have passed (false).
  bool readUntilText(const std::string& text, double seconds) {
    std::string got;
    return readUntil(
        [&](std::string& sofar) {
          if (sofar.find(text) != std::string::npos) return true;
          // Keep only what could still hold the start of `text`.
          if (sofar.size() > 2 * text.size() + 65536) sofar.erase(0, sofar.size() - text.size());
          return false;
        },
        got, seconds);
  }

  // Writes as much of `bytes` as the terminal takes now, reading what the
  // program sends meanwhile into `out`, so that neither side blocks.
  std::size_t sendSome(const std::string& bytes, std::string& out) {
    struct pollfd fd {
      master_, POLLIN | POLLOUT, 0
    };
    if (poll(&fd, 1, 1000) <= 0) return 0;
    if (fd.revents & POLLIN) {
      char buffer[65536];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
    }
    if (!(fd.revents & POLLOUT)) return 0;
    ssize_t n = write(master_, bytes.data(), std::min<std::size_t>(bytes.size(), 4096));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

  void closeMaster() {
    close(master_);
    master_ = -1;
  }

  // Waits up to `seconds` for the end; the raw wait status, or -1.
  int waitForExit(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return status;
      }
      usleep(5000);
    }
    return -1;
  }

  // How many bytes the program has sent that nobody has read yet.
  int unread() const {
    int n = 0;
    ioctl(master_, FIONREAD, &n);
    return n;
  }

  // Changes the window size; the kernel tells the program by SIGWINCH.
  void resize(int rows, int cols) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  pid_t pid() const { return pid_; }
  // When the program was started.
  std::chrono::steady_clock::time_point started() const { return started_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  bool reaped_ = false;
};

}  // namespace appgen::e2e
