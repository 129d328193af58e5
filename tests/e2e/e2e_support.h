// Small helpers shared by the end-to-end tests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "child_process.h"
#include "support/proc_status.h"
#include "support/sample_data.h"
#include "support/scratch_folder.h"

namespace appgen::e2e {

using testing::kSampleAnswers;
using testing::kVersionLine;
using testing::procStatus;
using testing::readFile;
using testing::saveAsTheDoorDoes;
using testing::ScratchFolder;

// Line `n` (from 1) of a CR LF file, without its line end.
inline std::string fileLine(const std::string& text, int n) {
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) start = text.find("\r\n", start) + 2;
  return text.substr(start, text.find("\r\n", start) - start);
}

// A test that runs the program in a scratch folder of its own, which anyone
// may use (the tmux server's shell does).
class ScratchTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    scratch_.emplace("appgen-e2e-XXXXXX", ScratchFolder::Access::Anyone);
    dir = scratch_->path();
  }
  void TearDown() override { scratch_.reset(); }

 private:
  std::optional<ScratchFolder> scratch_;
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
