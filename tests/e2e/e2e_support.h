// Small helpers shared by the end-to-end tests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/proc_status.h"
#include "support/sample_data.h"

namespace appgen::e2e {

using testing::kSampleAnswers;
using testing::kVersionLine;
using testing::procStatus;

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Line `n` (from 1) of a CR LF file, without its line end.
inline std::string fileLine(const std::string& text, int n) {
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) start = text.find("\r\n", start) + 2;
  return text.substr(start, text.find("\r\n", start) - start);
}

// A new directory under the temporary directory that anyone may use.
inline std::filesystem::path makeScratchDirectory(const char* pattern) {
  std::string path = (std::filesystem::temp_directory_path() / pattern).string();
  std::filesystem::path made = mkdtemp(path.data());
  std::filesystem::permissions(made, std::filesystem::perms::all);
  return made;
}

// Waits up to `seconds` for `pid` to end, into `status`; a process still
// there then is killed (a failure, not a hang). Whether it ended by itself.
inline bool endedWithin(pid_t pid, double seconds, int& status) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

// A test that runs the program in a scratch directory of its own.
class ScratchTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override { dir = makeScratchDirectory("appgen-e2e-XXXXXX"); }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir, ignored);
  }
};

#if defined(__linux__)
// The scheduler's state letter of a process: R running, S asleep, T stopped.
inline char processState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// Of `samples` looks, 10 ms apart, how many found the process running. One
// that sleeps as it should is almost never caught running; a spinning one
// almost always.
inline int runningSamples(pid_t pid, int samples = 30) {
  int running = 0;
  for (int i = 0; i < samples; ++i) {
    running += processState(pid) == 'R';
    usleep(10000);
  }
  return running;
}
#endif

}  // namespace appgen::e2e
