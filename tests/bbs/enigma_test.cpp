// The program as the doors of a real BBS: ENiGMA½, set up on 127.0.0.1 by
// tools/bbs-test with three doors (DOOR32.SYS on standard input and output,
// DOOR.SYS likewise, and DOOR32.SYS with a socket the door connects to). A
// caller comes in with Debian's telnet inside luit's code page 437, applies
// for an account, and starts a door; what the caller's terminal shows must be
// the program's golden screens, cell for cell, as when it runs directly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "e2e_support.h"
#include "pane_screen.h"
#include "tmux_session.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;

struct BbsDoor {
  const char* command;  // what the caller types at the doors menu
  const char* io;       // as the door's log line says it
};

void PrintTo(const BbsDoor& door, std::ostream* out) {
  *out << door.command;
}

// The BBS that tools/bbs-test set up: its folder and telnet port.
struct Bbs {
  fs::path work;
  std::string port;
};

std::optional<Bbs> theBbs() {
  const char* work = std::getenv("APPGEN_BBS_WORK");
  const char* port = std::getenv("APPGEN_BBS_PORT");
  if (work == nullptr || port == nullptr) return std::nullopt;
  return Bbs{work, port};
}

// A caller at the BBS, on a terminal of 80 x 25 that speaks code page 437, as
// a BBS client does.
class Caller {
 public:
  Caller(const Bbs& bbs, const fs::path& dir)
      : pane_(dir, "env TERM=ansi luit -encoding CP437 -- telnet 127.0.0.1 " + bbs.port +
                       "; sleep 600") {}
  const TmuxSession& pane() const { return pane_; }

  // What the caller sees, for a failure's message.
  std::string screen() const {
    std::string all;
    for (const std::string& row : pane_.text()) all += row + "\n";
    return all;
  }

  // Applies for a new account as `user`, through to the main menu.
  bool apply(const std::string& user) {
    if (!pane_.waitForText("apply", 20)) return false;
    pane_.keys("Down Enter");
    if (!pane_.waitForText("Before proceeding", 10)) return false;
    pane_.keys("Enter");
    if (!pane_.waitForText("NEW USER APPLICATION", 10)) return false;
    usleep(1500000);  // the form takes keys once it is drawn whole
    const char* password = "Zq7rXv2pLm9w";
    for (const std::string& field :
         {user, std::string("Ann Example"), std::string("19750102"), std::string("F"),
          std::string("Duluth"), std::string("none"), user + "@example.org", std::string("none"),
          std::string(password), std::string(password)}) {
      pane_.literal(field);
      pane_.keys("Tab");
      usleep(200000);
    }
    pane_.keys("Enter");  // apply
    // The screens after a new account: each waits for a key; a note to the
    // sysop is written and saved; the question whether to leave a oneliner
    // is left with Escape.
    for (int i = 0; i < 20; ++i) {
      if (pane_.waitForText("Main Menu", 1.5)) return true;
      if (shows("ESC : menu")) {
        pane_.literal("Applying to KVR.");
        pane_.keys("Escape");
        pane_.waitForText("save", 5);
        pane_.keys("Enter");
      } else {
        pane_.keys(shows("yeah! / n") ? "Escape" : "Enter");
      }
    }
    return false;
  }

  bool shows(const std::string& text) const { return pane_.waitForText(text, 0); }

  bool startDoor(const char* command) {
    pane_.keys("d Enter");
    if (!pane_.waitForText("Doors Menu", 10)) return false;
    pane_.literal(command);
    pane_.keys("Enter");
    return pane_.waitForText(kVersionLine, 20);
  }

 private:
  TmuxSession pane_;
};

// A user name of this run's own, as a BBS keeps every account it has made.
std::string userName(const char* prefix, const BbsDoor& door) {
  return prefix + std::string(door.command) + std::to_string(getpid() % 1000);
}

class Enigma : public ::testing::TestWithParam<BbsDoor> {
 protected:
  void SetUp() override {
    std::optional<Bbs> found = theBbs();
    ASSERT_TRUE(found) << "no BBS: tools/bbs-test sets one up and runs these tests";
    bbs_ = *found;
    scratch_.emplace("appgen-bbs-XXXXXX", ScratchFolder::Access::Anyone);
    dir_ = scratch_->path();
  }
  void TearDown() override { scratch_.reset(); }
  std::optional<ScratchFolder> scratch_;
  // The door's log line for `user`, once it is whole; "" if it never came.
  std::string logLineFor(const std::string& user, double seconds = 20) {
    std::string needle = "alias=\"" + user + "\"";
    for (int i = 0; i < seconds * 10; ++i) {
      std::string log = readFile(bbs_.work / "door.log");
      std::size_t at = log.find(needle);
      if (at != std::string::npos) {
        std::size_t end = log.find('\n', at);
        if (end != std::string::npos) {
          std::size_t start = log.rfind('\n', at);
          return log.substr(start == std::string::npos ? 0 : start + 1,
                            end - (start == std::string::npos ? 0 : start + 1));
        }
      }
      usleep(100000);
    }
    return "";
  }

  Bbs bbs_;
  fs::path dir_;
};

// A whole session: the title and its menu, a filled-in form and the board
// list as the golden screens have them, the file exact in the caller's
// folder, the log line, and back at the BBS's doors menu after the last key.
TEST_P(Enigma, AWholeSessionShowsTheGoldenScreens) {
  const BbsDoor& door = GetParam();
  std::string user = userName("Owl", door);
  Caller caller(bbs_, dir_);
  ASSERT_TRUE(caller.apply(user)) << "no account:\n" << caller.screen();
  ASSERT_TRUE(caller.startDoor(door.command)) << "the door did not start:\n" << caller.screen();
  EXPECT_EQ(waitForGolden(caller.pane(), "title"), "");
  caller.pane().keys("Enter");
  ASSERT_TRUE(caller.pane().waitForText("KVR Artist Application"));
  for (const char* answer : testing::kSampleAnswersWithComma) {
    caller.pane().literal(answer);
    caller.pane().keys("Enter");
  }
  ASSERT_TRUE(caller.pane().waitForText("Press any key to continue..."));
  EXPECT_EQ(waitForGolden(caller.pane(), "form"), "");
  std::string expected = readFile(fs::path(APPGEN_FIXTURES) / "artist.app");
  expected.replace(expected.find("Duluth MN"), 9, "Duluth, MN");
  EXPECT_EQ(readFile(bbs_.work / "inbox" / user / "artist.app"), expected);
  caller.pane().keys("x");
  ASSERT_TRUE(caller.pane().waitForText(kVersionLine));
  caller.pane().keys("Down Down Down Down Down Enter");
  ASSERT_TRUE(caller.pane().waitForText("Press any key to return to DOS..."));
  EXPECT_EQ(waitForGolden(caller.pane(), "boards"), "");
  caller.pane().keys("q");
  EXPECT_TRUE(caller.pane().waitForText("Doors Menu", 20)) << "not back at the BBS";
  std::string line = logLineFor(user);
  EXPECT_NE(line.find(std::string("mode=door io=") + door.io), std::string::npos) << line;
  EXPECT_NE(line.find("files=\"artist.app\" in"), std::string::npos) << line;
  EXPECT_NE(line.find("end=quit"), std::string::npos) << line;
}

// A caller who hangs up in the middle of a form: the door ends, says so in
// the log, and leaves no file.
TEST_P(Enigma, AHangUpMidFormLeavesNoFile) {
  const BbsDoor& door = GetParam();
  std::string user = userName("Hup", door);
  {
    Caller caller(bbs_, dir_);
    ASSERT_TRUE(caller.apply(user)) << "no account:\n" << caller.screen();
    ASSERT_TRUE(caller.startDoor(door.command)) << "the door did not start:\n" << caller.screen();
    ASSERT_TRUE(answerTheFirstArtistQuestion(caller.pane()));
  }  // the caller's telnet goes with its pane
  std::string line = logLineFor(user);
  EXPECT_NE(line.find("files=none end=hang-up"), std::string::npos) << line;
  EXPECT_FALSE(fs::exists(bbs_.work / "inbox" / user / "artist.app"));
}

INSTANTIATE_TEST_SUITE_P(Doors, Enigma,
                         ::testing::Values(BbsDoor{"APPGEN32", "stdio"}, BbsDoor{"APPGEN", "stdio"},
                                           BbsDoor{"APPSOCK", "connect"}),
                         [](const ::testing::TestParamInfo<BbsDoor>& info) {
                           return std::string(info.param.command);
                         });

}  // namespace
}  // namespace appgen::e2e
