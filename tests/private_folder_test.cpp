// A session's private folder: many sessions starting at once, each sweeping
// the leftovers of killed ones, never take one another's new folder.
#include "door/private_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/scratch_folder.h"

namespace appgen {
namespace {

namespace fs = std::filesystem;

TEST(PrivateFolder, SessionsStartingAtOnceEachGetTheirOwn) {
  testing::TempDir tmp;
  setenv("TMPDIR", tmp.path().c_str(), 1);
  constexpr int kSessions = 16, kStarts = 200;
  pid_t children[kSessions];
  for (pid_t& child : children) {
    child = fork();
    if (child == 0) {
      for (int i = 0; i < kStarts; ++i) {
        PrivateFolder folder;
        std::string problem;
        if (!folder.enter(problem)) _exit(1);
        // The current directory is the folder, and it is still there.
        if (!fs::exists(fs::current_path())) _exit(2);
      }
      _exit(0);
    }
  }
  unsetenv("TMPDIR");
  for (pid_t child : children) {
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a session lost its folder";
  }
  fs::current_path(tmp.path());
  EXPECT_TRUE(fs::is_empty(tmp.path())) << "a folder was left behind";
}

}  // namespace
}  // namespace appgen
