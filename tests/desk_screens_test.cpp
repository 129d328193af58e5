// The reviewer's screens, cell for cell and colour for colour, against golden
// files, and its keys on the fixture inbox: filter, state shown, a verdict
// from the list and from the application, each kept in the review file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "desk/reviewer.h"
#include "support/console_fixture.h"
#include "support/desk_inbox.h"
#include "support/golden_screen.h"
#include "support/screen_text.h"

namespace appgen {
namespace {

constexpr Key kDown = extendedKey(scan::kDown);
constexpr Key kEnd = extendedKey(scan::kEnd);
constexpr Key kRight = extendedKey(scan::kRight);

class Desk : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    setenv("TZ", "UTC", 1);  // the list's times, the same everywhere
    tzset();
    path_ = (dir.path() / "inbox").string();
    testing::makeDeskInbox(path_);
    std::string problem;
    inbox_ = readInbox(path_, problem);
    ASSERT_TRUE(inbox_) << problem;
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
  // Runs the desk until the keys run out.
  void review() { EXPECT_THROW(runReviewer(*inbox_), testing::OutOfKeys); }
  std::string row(int r) { return testing::rowText(r); }
  std::string reviews(const std::string& folder, const std::string& file) {
    return testing::readFile(std::filesystem::path(path_) / folder / file);
  }

  std::string path_;
  std::optional<InboxContents> inbox_;
};

TEST_F(Desk, TheListGolden) {
  host.press(kDown);
  review();
  testing::expectScreenMatches("desk-list");
}

TEST_F(Desk, AnApplicationWithItsLongAnswerPickedGolden) {
  host.type("\r");
  for (int i = 0; i < 9; ++i) host.press(kDown);
  review();
  testing::expectScreenMatches("desk-application");
}

TEST_F(Desk, TheVerdictPromptGolden) {
  host.type("dNot this time");
  review();
  testing::expectScreenMatches("desk-verdict");
}

// A telnet handle long enough to fill the caller's place, blanks and all,
// is still marked as telnet wherever the desk names it: the list, the
// application and the verdict's message.
TEST_F(Desk, NoHandlePushesTheTelnetMarkOut) {
  testing::writeFile(std::filesystem::path(path_) / "Zed-1" / ".handle",
                     "Zed" + std::string(50, ' ') + ".");
  std::string problem;
  inbox_ = readInbox(path_, problem);
  ASSERT_TRUE(inbox_) << problem;
  auto toZed = [&] {
    host.press(kDown);
    host.press(kDown);
  };
  toZed();
  review();
  EXPECT_NE(row(8).find("Zed               telnet coder"), std::string::npos) << row(8);
  toZed();
  host.type("\r");
  review();
  EXPECT_NE(row(4).find("Caller: Zed                  via telnet"), std::string::npos) << row(4);
  toZed();
  host.type("\raWelcome\r");
  review();
  EXPECT_NE(row(24).find("Zed via telnet, coder.app: accepted"), std::string::npos) << row(24);
}

// A folder that another process holds is given up after five seconds, and
// the verdict is not written.
TEST_F(Desk, AVerdictOnABusyFolderIsGivenUp) {
  std::filesystem::path folder = std::filesystem::path(path_) / "Nightowl";
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  pid_t holder = fork();
  if (holder == 0) {
    flock(open(folder.c_str(), O_RDONLY | O_DIRECTORY), LOCK_EX);
    [[maybe_unused]] ssize_t n = write(held[1], "x", 1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(held[0], &byte, 1), 1);  // it holds the lock
  host.type("aWelcome\r");
  review();
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(held[0]);
  close(held[1]);
  EXPECT_NE(row(24).find("Not kept: the application is busy; try again"), std::string::npos)
      << row(24);
  EXPECT_FALSE(std::filesystem::exists(folder / "artist.review"));
}

TEST_F(Desk, AnUnreadableFileOpensAsRawText) {
  host.press(kEnd);
  for (int i = 0; i < 3; ++i) host.press(extendedKey(scan::kUp));
  host.type("\r");
  review();
  EXPECT_NE(row(2).find("Unreadable application"), std::string::npos);
  EXPECT_NE(row(3).find("Broken/artist.app: not sixteen lines"), std::string::npos) << row(3);
  EXPECT_NE(row(5).find("General Information"), std::string::npos) << row(5);
}

// What a desk killed in a verdict's write left, in a door caller's folder
// and a telnet caller's alike, is swept when the desk starts; a temporary
// another desk still writes (locked), and a killed save's, are not. The
// review file a verdict writes is private, whatever it replaces.
TEST_F(Desk, KilledVerdictsLeaveNothingAndVerdictsArePrivate) {
  namespace fs = std::filesystem;
  const fs::path inbox = path_;
  const fs::path left[] = {inbox / "Nightowl" / ".appgen-writer.review.Xy12Zq.tmp",
                           inbox / "Zed-1" / ".appgen-coder.review.Ab34Cd.tmp"};
  const fs::path writing = inbox / "Ann" / ".appgen-dist.review.Ef56Gh.tmp";
  const fs::path saving = inbox / "Nightowl" / ".appgen-artist.app.Ab12Cd.tmp";  // the fixture's
  for (const fs::path& p : left) testing::writeFile(p, "held note=\"a note\"\n");
  testing::writeFile(writing, "held note=\"being written\"\n");
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  pid_t writer = fork();
  if (writer == 0) {
    flock(open(writing.c_str(), O_RDONLY), LOCK_EX);
    [[maybe_unused]] ssize_t n = write(held[1], "x", 1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(held[0], &byte, 1), 1);
  testing::writeFile(inbox / "Nightowl" / "artist.review", "");
  fs::permissions(inbox / "Nightowl" / "artist.review", fs::perms(0644));
  std::string problem;
  inbox_ = readInbox(path_, problem);  // as a desk started now finds it
  ASSERT_TRUE(inbox_) << problem;
  mode_t mask = umask(022);
  host.type("aWelcome\r");
  review();
  umask(mask);
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  close(held[0]);
  close(held[1]);
  for (const fs::path& p : left) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::exists(writing)) << "another desk's write in progress";
  EXPECT_TRUE(fs::exists(saving)) << "a save's leftover is the door's to sweep";
  EXPECT_EQ(fs::status(inbox / "Nightowl" / "artist.review").permissions(), fs::perms(0600));
}

TEST_F(Desk, FilterStateAndVerdictsChangeTheCounts) {
  host.type("/zed\r");      // only Zed's application
  host.type("aWelcome\r");  // accepted, from the list
  host.type("/\r");         // every application again, the selection still on Zed's
  host.press(extendedKey(scan::kHome));
  host.type("\r");     // open the newest
  host.press(kRight);  // the next one: Nightowl's writer.app
  host.type("hAsk about the BBS\r");
  host.type("\x1b\t\t");  // back to the list, showing the held ones
  review();
  EXPECT_NE(row(3).find("New 3  Held 1  Accepted 1  Declined 0  Unreadable 4"), std::string::npos)
      << row(3);
  EXPECT_NE(row(3).find("Showing: held"), std::string::npos) << row(3);
  EXPECT_NE(row(6).find("Nightowl          door   writer"), std::string::npos) << row(6);
  EXPECT_NE(row(6).find("held       Ask about the"), std::string::npos) << row(6);
  EXPECT_EQ(row(7).find_first_not_of(" \xB3"), std::string::npos) << row(7);
  EXPECT_NE(reviews("Zed-1", "coder.review").find(" accepted "), std::string::npos);
  EXPECT_NE(reviews("Zed-1", "coder.review").find("note=\"Welcome\""), std::string::npos);
  EXPECT_NE(reviews("Nightowl", "writer.review").find(" held "), std::string::npos);
}

TEST_F(Desk, AGivenUpNoteKeepsNothing) {
  host.type("a\x1b");  // Esc on the empty note
  review();
  EXPECT_NE(row(24).find("No verdict given."), std::string::npos) << row(24);
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::path(path_) / "Nightowl" / "artist.review"));
}

}  // namespace
}  // namespace appgen
