// For tests of what outlives its parent (the runners of the staff's
// commands, and what those start): the test is a subreaper while it lives,
// so that every orphan among its descendants comes back to it as a child,
// to be waited for, and killed at the test's end. Linux only; written here
// on its own, since the end-to-end tests use nothing of the program's.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace appgen::testing {

class Descendants {
 public:
  Descendants() { subreaper(true); }
  ~Descendants() {
    for (int round = 0; round < 100; ++round) {
      std::vector<pid_t> left = children();
      if (left.empty()) break;
      for (pid_t pid : left) kill(pid, SIGKILL);
      for (pid_t pid : left) waitpid(pid, nullptr, 0);
    }
    subreaper(false);
  }
  Descendants(const Descendants&) = delete;
  Descendants& operator=(const Descendants&) = delete;

  // Waits until every child but `except` has ended, reaping them; what is
  // still running after `seconds`.
  std::vector<pid_t> waitForAll(double seconds = 20, pid_t except = 0) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      while (waitpid(-1, nullptr, WNOHANG) > 0) {
      }
      std::vector<pid_t> left = children();
      left.erase(std::remove(left.begin(), left.end(), except), left.end());
      if (left.empty() || std::chrono::steady_clock::now() > end) return left;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  static void subreaper([[maybe_unused]] bool on) {
#if defined(__linux__)
    prctl(PR_SET_CHILD_SUBREAPER, on ? 1 : 0);
#endif
  }

  static std::vector<pid_t> children() {
    std::vector<pid_t> pids;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
      std::ifstream list(task.path() / "children");
      for (pid_t pid; list >> pid;) pids.push_back(pid);
    }
    return pids;
  }
};

}  // namespace appgen::testing
