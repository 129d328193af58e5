// The sysop's log: whole lines appended, never through a planted link, on
// standard error when it cannot be written.
#include "inbox/session_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "support/scratch_folder.h"

namespace appgen {
namespace {

namespace fs = std::filesystem;

TEST(SessionLog, LinesAreAppendedWithTheTime) {
  testing::TempDir dir;
  SessionLog log((dir.path() / "appgen.log").string(), false);
  log.write("node=1 end=quit");
  log.write("node=2 end=idle");
  // regex_match has to cover the whole file, so a missing line end, a third line or an overwritten
  // first line fails. A stamp looks like 2025-12-23T14:26:40Z.
  EXPECT_TRUE(
      std::regex_match(testing::readFile(dir.path() / "appgen.log"),
                       std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ node=1 end=quit\n"
                                  "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ node=2 end=idle\n")))
      << testing::readFile(dir.path() / "appgen.log");
}

TEST(SessionLog, APlantedLinkIsNotFollowed) {
  testing::TempDir dir;
  testing::writeFile(dir.path() / "target", "untouched");
  fs::create_symlink(dir.path() / "target", dir.path() / "appgen.log");
  SessionLog((dir.path() / "appgen.log").string(), false).write("node=1 end=quit");
  EXPECT_EQ(testing::readFile(dir.path() / "target"), "untouched");
}

TEST(SessionLog, ALogThatCannotBeWrittenGoesToStandardError) {
  testing::TempDir dir;
  // A FIFO in the log's place, with a reader and without: neither waits.
  ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir.path() / "read").c_str(), 0600), 0);
  // O_NONBLOCK lets this open return although nobody writes yet. With a reader present, a
  // non-blocking open for writing succeeds as well, so this FIFO must be turned down by something
  // other than a failed open.
  int reader = open((dir.path() / "read").c_str(), O_RDONLY | O_NONBLOCK);
  // Four ways to fail: a folder that does not exist, an empty path, a FIFO without a reader and
  // one with.
  for (const std::string& path : {(dir.path() / "missing" / "appgen.log").string(), std::string(),
                                  (dir.path() / "fifo").string(), (dir.path() / "read").string()}) {
    ::testing::internal::CaptureStderr();
    SessionLog(path, false).write("node=1 end=error status=1");
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("node=1 end=error status=1\n"), std::string::npos) << said;
    // An empty string is found in any text, so the check would say nothing for the empty path.
    if (!path.empty()) {
      EXPECT_NE(said.find(path), std::string::npos) << said;
    }
  }
  char nothing[8];
  // An empty FIFO gives 0 when no writer holds it and -1 when one does; a positive count means
  // bytes went in.
  EXPECT_LE(read(reader, nothing, sizeof nothing), 0) << "a line went into the FIFO";
  close(reader);
}

}  // namespace
}  // namespace appgen
