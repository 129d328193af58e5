#include "console/runtime/strays.h"

#include <signal.h>
#include <sys/wait.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace appgen {

std::vector<pid_t> ownChildren() {
  std::vector<pid_t> children;
#if defined(__linux__)
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
    std::ifstream list(task.path() / "children");
    for (pid_t pid; list >> pid;) children.push_back(pid);
  }
#endif
  return children;
}

void beSubreaper(bool on) {
#if defined(__linux__)
  prctl(PR_SET_CHILD_SUBREAPER, on ? 1 : 0);
#else
  (void)on;
#endif
}

int endOwnChildren() {
  int ended = 0;
  // A child ended leaves its own children to this process: round after
  // round until none is left (bounded, against a fork bomb's race).
  for (int round = 0; round < 100; ++round) {
    std::vector<pid_t> strays = ownChildren();
    if (strays.empty()) break;
    for (pid_t stray : strays) kill(stray, SIGKILL);
    for (pid_t stray : strays) {
      while (waitpid(stray, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    ended += static_cast<int>(strays.size());
  }
  return ended;
}

}  // namespace appgen
