// A socket door: the BBS listens on a port and waits for the door to
// connect, as ENiGMA's "io: socket" doors do, and runs the door on a
// pseudo-terminal that it never reads. Here the test is that BBS.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "e2e_support.h"
#include "pty_program.h"
#include "raw_client.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;

const char kDoor32[] =
    "2\r\n-1\r\n115200\r\nTestBBS\r\n1\r\nAnn Example\r\nNightowl\r\n20\r\n45\r\n1\r\n5\r\n";

class SocketDoor : public ScratchTest {
 protected:
  int listener_ = -1;
  int port_ = 0;

  void SetUp() override {
    ScratchTest::SetUp();
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(listen(listener_, 1), 0);
    ASSERT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
    std::ofstream(dir / "door32.sys", std::ios::binary) << kDoor32;
  }
  void TearDown() override {
    if (listener_ >= 0) close(listener_);
    ScratchTest::TearDown();
  }

  // The door, on a pseudo-terminal of `rows` x `cols` that nobody reads.
  PtyOptions door(int rows = 25, int cols = 80) {
    PtyOptions options;
    options.rows = rows;
    options.cols = cols;
    options.locale = "C";
    options.command = {APPGEN_BINARY,
                       "--door",
                       "door32.sys",
                       "--inbox",
                       "inbox",
                       "--connect",
                       "127.0.0.1:" + std::to_string(port_)};
    return options;
  }

  // The door's connection, once it comes.
  std::optional<int> accepted(double seconds = 10) {
    struct pollfd p {
      listener_, POLLIN, 0
    };
    if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return std::nullopt;
    return accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  }

  std::string log() const { return readFile(dir / "inbox" / "appgen.log"); }
};

// A whole session on the connection, and nothing on standard output. The
// log line is written before the door lets the connection go.
TEST_F(SocketDoor, AWholeSessionOnTheConnection) {
  PtyProgram program(dir, door());
  std::optional<int> fd = accepted();
  ASSERT_TRUE(fd) << "the door never connected";
  RawClient bbs(RawClient::Adopt{}, *fd);
  ASSERT_TRUE(bbs.readUntil(kVersionLine)) << "no title on the connection";
  bbs.forget();
  bbs.send("\x1b[B\r");
  ASSERT_TRUE(bbs.readUntil("KVR Writer Application"));
  for (const char* answer : testing::kSampleAnswers) bbs.send(std::string(answer) + "\r");
  ASSERT_TRUE(bbs.readUntil("Press any key to continue..."));
  EXPECT_EQ(readFile(dir / "inbox" / "Nightowl" / "writer.app"),
            readFile(fs::path(APPGEN_FIXTURES) / "writer.app"));
  bbs.forget();
  bbs.send("x");
  ASSERT_TRUE(bbs.readUntil(kVersionLine));
  bbs.send("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\r");
  ASSERT_TRUE(bbs.readUntil("Press any key to return to DOS..."));
  bbs.send("q");
  ASSERT_TRUE(bbs.readUntilClosed()) << "the door kept the connection";
  EXPECT_NE(log().find("node=5 mode=door io=connect alias=\"Nightowl\" files=\"writer.app\" in"),
            std::string::npos)
      << log();
  EXPECT_NE(log().find("end=quit"), std::string::npos) << log();
  int status = program.waitForExit(10);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(program.readUntilQuiet(100), "") << "the door wrote to its pseudo-terminal";
}

// The pseudo-terminal the BBS runs the door on has the caller's size.
TEST_F(SocketDoor, TheWindowIsThePseudoTerminals) {
  PtyProgram program(dir, door(20, 60));
  {
    std::optional<int> fd = accepted();
    ASSERT_TRUE(fd);
    RawClient bbs(RawClient::Adopt{}, *fd);
    EXPECT_TRUE(bbs.readUntil("This window is 60 x 20.")) << bbs.seen();
    program.resize(25, 80);
    EXPECT_TRUE(bbs.readUntil(kVersionLine));
  }  // the caller goes, and the door with them, leaving nothing behind
  EXPECT_NE(program.waitForExit(10), -1);
}

// A connection refused, or dropped in the middle of a form: the door ends,
// leaves no file, and says why in the log.
TEST_F(SocketDoor, ARefusedOrDroppedConnectionEndsTheDoorWithALogLine) {
  {
    close(listener_);  // nobody listens: refused
    listener_ = -1;
    PtyProgram program(dir, door());
    int status = program.waitForExit(10);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(log().find("io=connect alias=\"Nightowl\" files=none end=error status=1 why=\"cannot "
                         "connect to 127.0.0.1:" +
                         std::to_string(port_) + ": Connection refused\""),
              std::string::npos)
        << log();
  }
  TearDown();
  SetUp();
  PtyProgram program(dir, door());
  {
    std::optional<int> fd = accepted();
    ASSERT_TRUE(fd);
    RawClient bbs(RawClient::Adopt{}, *fd);
    ASSERT_TRUE(bbs.readUntil(kVersionLine));
    bbs.send("\r");
    ASSERT_TRUE(bbs.readUntil("KVR Artist Application"));
    bbs.send("Nightowl\r");
  }  // the connection is dropped
  EXPECT_NE(program.waitForExit(10), -1) << "the door outlived its connection";
  EXPECT_NE(log().find("io=connect alias=\"Nightowl\" files=none end=hang-up"), std::string::npos)
      << log();
  EXPECT_FALSE(fs::exists(dir / "inbox" / "Nightowl"));
}

}  // namespace
}  // namespace appgen::e2e
