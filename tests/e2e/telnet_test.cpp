// The program served over telnet as a super-server would hand it a
// connection: socat on 127.0.0.1, and Debian's telnet client in tmux.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "e2e_support.h"
#include "tmux_session.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kVersion = "Application Generator Version 1.2 By Zorvek";

class Telnet : public ScratchTest {
 protected:
  pid_t server_ = -1;
  int port_ = 0;

  void SetUp() override {
    ScratchTest::SetUp();
    std::random_device random;
    port_ = 20000 + static_cast<int>(random() % 30000);
    server_ = fork();
    if (server_ == 0) {
      setpgid(0, 0);
      std::string listen = "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork";
      std::string exec =
          std::string("EXEC:") + APPGEN_BINARY + " --telnet --inbox " + (dir / "inbox").string();
      if (chdir(dir.c_str()) != 0) _exit(120);
      execlp("socat", "socat", listen.c_str(), exec.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    usleep(200000);  // socat listening
  }
  void TearDown() override {
    if (server_ > 0) {
      kill(-server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    ScratchTest::TearDown();
  }
  TmuxSession connect() {
    return TmuxSession(dir, "telnet 127.0.0.1 " + std::to_string(port_) + "; sleep 600");
  }
  // The programs the server has running for callers.
  std::string sessions() {
    return run("pgrep -f -- '^" + std::string(APPGEN_BINARY) + " --telnet'");
  }
};

TEST_F(Telnet, AFormOverTelnetGoesIntoAFolderOfItsOwn) {
  TmuxSession session = connect();
  ASSERT_TRUE(session.waitForText(kVersion));
  EXPECT_TRUE(session.waitForText("┌───────────────────┐", 2)) << "the glyphs are wrong";
  session.keys("Down Enter");
  ASSERT_TRUE(session.waitForText("KVR Writer Application"));
  for (const char* answer : {"Nightowl", "Ann Example", "01/02/75", "F", "555-0100", "Duluth MN",
                             "486DX2/66", "USR 14.4", "24", "Block ANSI", "none"}) {
    session.literal(answer);
    session.keys("Enter");
  }
  ASSERT_TRUE(session.waitForText("Press any key to continue..."));
  fs::path folder = dir / "inbox" / "Nightowl-1";
  EXPECT_EQ(slurp(folder / "writer.app"), slurp(fs::path(APPGEN_FIXTURES) / "writer.app"));
  EXPECT_EQ(slurp(folder / ".handle"), "Nightowl");
  EXPECT_FALSE(fs::exists(folder / ".alias")) << "a telnet handle owns nothing";
}

TEST_F(Telnet, ADisconnectMidFormEndsTheProgramAndLeavesNoFile) {
  {
    TmuxSession session = connect();
    ASSERT_TRUE(session.waitForText(kVersion));
    session.keys("Enter");
    ASSERT_TRUE(session.waitForText("KVR Artist Application"));
    session.literal("Nightowl");
    session.keys("Enter");
    usleep(100000);
    EXPECT_FALSE(sessions().empty());
  }  // the client is gone
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = sessions().empty();
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone) << "the program outlived its connection";
  EXPECT_FALSE(fs::exists(dir / "inbox" / "Nightowl-1"));
  EXPECT_NE(
      slurp(dir / "inbox" / "appgen.log").find("mode=telnet alias=\"\" files=none end=hang-up"),
      std::string::npos)
      << slurp(dir / "inbox" / "appgen.log");
}

}  // namespace
}  // namespace appgen::e2e
