// The program served over telnet as a super-server would hand it a
// connection: the README's socat recipe on 127.0.0.1, and Debian's telnet
// client in tmux.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "raw_client.h"
#include "support/byte_string.h"
#include "tmux_session.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;

// The README's recipe for serving the program by hand, as it stands there.
std::string socatRecipe() {
  std::ifstream readme(fs::path(APPGEN_SOURCE_DIR) / "README.md");
  for (std::string line; std::getline(readme, line);) {
    std::size_t at = line.find("`socat TCP-LISTEN:2323");
    if (at != std::string::npos) return line.substr(at + 1, line.find('`', at + 1) - at - 1);
  }
  return "";
}

// `text` with every `from` made `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class Telnet : public ScratchTest {
 protected:
  ChildProcess server_;  // socat, leading a group of its own with its callers
  int port_ = 0;

  void SetUp() override {
    ScratchTest::SetUp();
    std::string recipe = socatRecipe();
    ASSERT_NE(recipe, "") << "no socat recipe in the README";
    std::random_device random;
    port_ = 20000 + static_cast<int>(random() % 30000);
    // On this test's port, with this build's program and an inbox of its own.
    recipe = replaced(recipe, "2323", std::to_string(port_));
    recipe = replaced(recipe, "appgen --telnet",
                      std::string(APPGEN_BINARY) + " --telnet --inbox " + (dir / "inbox").string());
    pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      if (chdir(dir.c_str()) != 0) _exit(120);
      execl("/bin/sh", "sh", "-c", ("exec " + recipe).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    server_ = ChildProcess(pid, true);
    usleep(200000);  // socat listening
  }
  void TearDown() override {
    server_.stop();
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
  ASSERT_TRUE(session.waitForText(kVersionLine));
  EXPECT_TRUE(session.waitForText("┌───────────────────┐", 2)) << "the glyphs are wrong";
  ASSERT_TRUE(fillInTheWriterForm(session));
  fs::path folder = dir / "inbox" / "Nightowl-1";
  EXPECT_EQ(readFile(folder / "writer.app"), readFile(fs::path(APPGEN_FIXTURES) / "writer.app"));
  EXPECT_EQ(readFile(folder / ".handle"), "Nightowl");
  EXPECT_FALSE(fs::exists(folder / ".alias")) << "a telnet handle owns nothing";
}

// The recipe hands each caller's program the connection itself: no socat
// relays the bytes, at the cost of a process (and its memory) per caller.
TEST_F(Telnet, TheRecipeGivesTheProgramTheSocketItself) {
  RawClient caller(port_);
  ASSERT_TRUE(caller.readUntil(kVersionLine));
  // The listener's one child is the program, not a socat in between.
  std::string pid = run("pgrep -P " + std::to_string(server_.pid()));
  ASSERT_FALSE(pid.empty()) << "nothing for the caller";
  pid = pid.substr(0, pid.find('\n'));
  EXPECT_EQ(readFile("/proc/" + pid + "/comm"), "appgen\n")
      << "a socat between the listener and the program";
  std::error_code error;
  for (int fd : {0, 1}) {
    fs::path link = fs::read_symlink("/proc/" + pid + "/fd/" + std::to_string(fd), error);
    EXPECT_EQ(link.string().rfind("socket:", 0), 0u) << fd << " is " << link;
  }
}

TEST_F(Telnet, ADisconnectMidFormEndsTheProgramAndLeavesNoFile) {
  {
    TmuxSession session = connect();
    ASSERT_TRUE(session.waitForText(kVersionLine));
    ASSERT_TRUE(answerTheFirstArtistQuestion(session));
    EXPECT_FALSE(sessions().empty());
  }  // the client is gone
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = sessions().empty();
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone) << "the program outlived its connection";
  EXPECT_FALSE(fs::exists(dir / "inbox" / "Nightowl-1"));
  EXPECT_NE(readFile(dir / "inbox" / "appgen.log")
                .find("mode=telnet io=stdio alias=\"\" files=none end=hang-up"),
            std::string::npos)
      << readFile(dir / "inbox" / "appgen.log");
}

using appgen::testing::byteString;

struct HostileCase {
  const char* name;
  std::string bytes;
  std::string then{};  // sent in a read of its own afterwards
};

// Hostile input over telnet: the program neither crashes nor spins, and
// still answers the next key.
TEST_F(Telnet, HostileInputIsSurvived) {
  std::string storm, split;
  for (int i = 0; i < 20000; ++i) storm += byteString({255, 253, i % 200, 255, 251, i % 200});
  const HostileCase cases[] = {
      {"an option storm", storm},
      {"an endless subnegotiation", byteString({255, 250, 24}) + std::string(200000, 'x'),
       byteString({255, 240})},
      {"a window of 0 x 0", byteString({255, 250, 31, 0, 0, 0, 0, 255, 240})},
      {"a window of 65535 x 65535",
       byteString({255, 250, 31, 255, 255, 255, 255, 255, 255, 255, 255, 255, 240})},
      {"a command split across reads", byteString({255}), byteString({241})},
      {"ten megabytes pasted", std::string(10 * 1024 * 1024, 'p')},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(port_);
    ASSERT_TRUE(client.readUntil(kVersionLine)) << "no title";
    client.send(c.bytes);
    if (!c.then.empty()) {
      usleep(50000);
      client.send(c.then);
    }
    client.forget();
    client.send("\x1b[B\r");
    EXPECT_TRUE(client.readUntil("KVR Writer Application", 30)) << "no answer after it";
  }
}

// A telnet caller on the connection `end`, as a super-server hands the
// connection over; with `minuteMs`, the build of the tests with minutes that
// long.
ChildProcess telnetCaller(const fs::path& dir, int end, const char* minuteMs, const char* idle) {
  Environment environment;
  if (minuteMs != nullptr) environment.emplace_back("APPGEN_TEST_MINUTE_MS", minuteMs);
  return startOnConnection(dir.string(), minuteMs != nullptr ? APPGEN_HOOKED_BINARY : APPGEN_BINARY,
                           {"--telnet", "--inbox", "inbox", "--idle", idle}, environment, end);
}

// The same on one end of a new socket pair of `type`, the other end to `caller`.
ChildProcess telnetCallerOnPair(const fs::path& dir, int& caller, const char* minuteMs,
                                const char* idle, int type = SOCK_STREAM) {
  Environment environment;
  if (minuteMs != nullptr) environment.emplace_back("APPGEN_TEST_MINUTE_MS", minuteMs);
  return startOnSocketPair(dir.string(), minuteMs != nullptr ? APPGEN_HOOKED_BINARY : APPGEN_BINARY,
                           {"--telnet", "--inbox", "inbox", "--idle", idle}, environment, caller,
                           type);
}

// Telnet keep-alives (IAC NOP) are not the caller's activity: a caller who
// types nothing is let go at the idle limit all the same.
TEST(TelnetNode, KeepAlivesDoNotKeepACallerOn) {
  ScratchFolder scratch("appgen-idle-XXXXXX", ScratchFolder::Access::Anyone);
  const fs::path& dir = scratch.path();
  int end = -1;
  ChildProcess program = telnetCallerOnPair(dir, end, "300", "1");
  ASSERT_TRUE(program);
  RawClient caller(RawClient::Adopt{}, end);
  ASSERT_TRUE(caller.readUntil(kVersionLine));
  bool closed = false;
  for (int i = 0; i < 100 && !closed; ++i) {
    caller.send(byteString({0xFF, 0xF1}));  // IAC NOP
    closed = caller.readUntilClosed(0.1);
  }
  EXPECT_TRUE(closed) << "keep-alives held the node";
  EXPECT_NE(caller.seen().find("You were idle too long."), std::string::npos);
}

// A caller who stops reading cannot hold the node: the limits run while the
// program's output waits, and end it even though its last words cannot go.
TEST(TelnetNode, ACallerWhoStopsReadingIsLetGoAtTheLimit) {
  ScratchFolder scratch("appgen-stall-XXXXXX", ScratchFolder::Access::Anyone);
  const fs::path& dir = scratch.path();
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  int small = 4096;
  setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ChildProcess program = telnetCaller(dir, pair[1], "300", "1");
  close(pair[1]);
  RawClient caller(RawClient::Adopt{}, pair[0]);
  ASSERT_TRUE(caller.readUntil(kVersionLine));
  // The window changes size again and again, each time a whole repaint,
  // and nothing of it is read.
  for (int i = 0; i < 40; ++i) {
    std::string naws = i % 2 == 0 ? byteString({0xFF, 0xFA, 0x1F, 0, 40, 0, 10, 0xFF, 0xF0})
                                  : byteString({0xFF, 0xFA, 0x1F, 0, 80, 0, 25, 0xFF, 0xF0});
    [[maybe_unused]] ssize_t n = ::send(pair[0], naws.data(), naws.size(), MSG_NOSIGNAL);
    usleep(20000);
  }
  int status = 0;
  bool ended = program.endedWithin(10, status);
  EXPECT_TRUE(ended) << "a caller who stopped reading held the node";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
  EXPECT_NE(readFile(dir / "inbox" / "appgen.log").find("end=idle"), std::string::npos)
      << readFile(dir / "inbox" / "appgen.log");
}

// A new window size behind a long type-ahead is still seen, and so is the
// caller's hang-up: the connection is read whatever the key queue holds, and
// the keys beyond it are dropped, with a beep.
TEST(TelnetNode, AResizeBehindALongTypeAheadIsSeen) {
  ScratchFolder scratch("appgen-flood-XXXXXX", ScratchFolder::Access::Anyone);
  const fs::path& dir = scratch.path();
  int end = -1;
  ChildProcess program = telnetCallerOnPair(dir, end, nullptr, "5");
  ASSERT_TRUE(program);
  {
    RawClient caller(RawClient::Adopt{}, end);
    ASSERT_TRUE(caller.readUntil(kVersionLine));
    caller.send(byteString({0xFF, 0xFA, 0x1F, 0, 40, 0, 10, 0xFF, 0xF0}));  // NAWS 40 x 10
    ASSERT_TRUE(caller.readUntil("Application Generator needs 80 x 24."));
    caller.send(std::string(20000, 'x'));  // keys that the menu does nothing with
    caller.forget();
    caller.send(byteString({0xFF, 0xFA, 0x1F, 0, 80, 0, 25, 0xFF, 0xF0}));  // NAWS 80 x 25
    EXPECT_TRUE(caller.readUntil(kVersionLine, 10)) << "the new size went unseen";
    EXPECT_NE(caller.seen().find('\a'), std::string::npos) << "no beep for the keys dropped";
  }  // the caller hangs up
  int status = 0;
  EXPECT_TRUE(program.endedWithin(5, status)) << "the hang-up went unseen";
}

// The first screen is not held back for the caller's acknowledgements: the
// connection is set to send at once (TCP_NODELAY, seen through the test's own
// copy of the descriptor), and what belongs to one screen leaves in one
// write (a packet socket keeps each write a message of its own): the
// options, the modes and the probe; then the probe's clean-up with the title.
TEST(TelnetNode, EachScreenLeavesInOneWriteAtOnce) {
  ScratchFolder scratch("appgen-nodelay-XXXXXX", ScratchFolder::Access::Anyone);
  const fs::path& dir = scratch.path();
  {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    RawClient caller(ntohs(address.sin_port));
    int end = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    ASSERT_GE(end, 0);
    ChildProcess program = telnetCaller(dir, end, nullptr, "5");
    EXPECT_TRUE(caller.readUntil(kVersionLine)) << "no title";
    int nodelay = 0;
    socklen_t size = sizeof nodelay;
    EXPECT_EQ(getsockopt(end, IPPROTO_TCP, TCP_NODELAY, &nodelay, &size), 0);
    close(end);
    EXPECT_EQ(nodelay, 1) << "Nagle holds the first screen";
  }
  int end = -1;
  ChildProcess program = telnetCallerOnPair(dir, end, nullptr, "5", SOCK_SEQPACKET);
  ASSERT_TRUE(program);
  RawClient caller(RawClient::Adopt{}, end);  // only to close it, however the test ends
  std::vector<std::string> writes;
  auto nextWrite = [&] {
    struct pollfd p {
      end, POLLIN, 0
    };
    char buffer[65536];
    if (poll(&p, 1, 5000) <= 0) return false;
    ssize_t n = recv(end, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    writes.emplace_back(buffer, static_cast<std::size_t>(n));
    return true;
  };
  ASSERT_TRUE(nextWrite());
  EXPECT_EQ(writes[0].rfind("\xff", 0), 0u) << "the options come first";
  EXPECT_NE(writes[0].find("\x1b[?25l"), std::string::npos) << "the modes";
  EXPECT_NE(writes[0].find("\x1b[6n"), std::string::npos) << "and the probe, all in one";
  ::send(end, "\x1b[1;2R", 6, MSG_NOSIGNAL);
  ASSERT_TRUE(nextWrite());
  EXPECT_EQ(writes[1].rfind("\x1b[H\x1b[K", 0), 0u) << "the probe's clean-up";
  EXPECT_NE(writes[1].find(kVersionLine), std::string::npos) << "and the title with it";
}

// A caller's keyboard as it is: UTF-8 typed to a code page 437 screen, an
// Esc and a letter in one read, and CTerm's End (ESC [ K), each arriving
// as the caller meant it, in the field and in the file.
TEST(TelnetNode, ACallersKeysArriveAsTheCallerMeantThem) {
  ScratchFolder scratch("appgen-keys-XXXXXX", ScratchFolder::Access::Anyone);
  const fs::path& dir = scratch.path();
  int end = -1;
  ChildProcess program = telnetCallerOnPair(dir, end, nullptr, "5");
  ASSERT_TRUE(program);
  RawClient caller(RawClient::Adopt{}, end);  // it answers the probe as code page 437
  ASSERT_TRUE(caller.readUntil(kVersionLine));
  caller.send("\x1b[B\r");
  ASSERT_TRUE(caller.readUntil("KVR Writer Application"));
  caller.send("Zo\xc3\xab");  // ë, in UTF-8
  EXPECT_TRUE(caller.readUntil("Zo\x89")) << "echoed as code page 437's ë";
  caller.send("\r");
  caller.send("abc\x1bZed\r");        // Esc erases "abc"; the Z is kept
  caller.send("ab\x1b[Hc\x1b[Kd\r");  // Home, c over a, End, d
  for (int q = 4; q <= 11; ++q) caller.send("x\r");
  ASSERT_TRUE(caller.readUntil("Press any key to continue..."));
  std::string saved = readFile(dir / "inbox" / "Zo_-1" / "writer.app");
  EXPECT_EQ(fileLine(saved, 3), "Handle                  : Zo\x89") << "code page 437's ë";
  EXPECT_EQ(fileLine(saved, 4), "Full Real Name          : Zed");
  EXPECT_EQ(fileLine(saved, 5), "Birthdate (xx/xx/xx)    : cbd");
}

// Fifty callers at once, each a form of its own under its own handle: every
// file exact, each in its own folder, nothing crossed over.
TEST_F(Telnet, FiftyCallersAtOnce) {
  constexpr int kCallers = 50;
  const char* kinds[] = {"artist", "writer", "dist", "coder", "courier"};
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < kCallers; ++i) clients.push_back(std::make_unique<RawClient>(port_));
  for (auto& client : clients) ASSERT_TRUE(client->readUntil(kVersionLine, 30));
  for (int i = 0; i < kCallers; ++i) {
    std::string keys;
    for (int d = 0; d < i % 5; ++d) keys += "\x1b[B";
    clients[i]->forget();
    clients[i]->send(keys + "\r");
  }
  for (auto& client : clients) ASSERT_TRUE(client->readUntil("Application", 30));
  for (int i = 0; i < kCallers; ++i) {
    std::string handle = "caller" + std::to_string(i);
    std::string answers = handle + "\r";
    for (int q = 2; q <= 11; ++q) answers += "answer " + std::to_string(q) + " of " + handle + "\r";
    clients[i]->forget();
    clients[i]->send(answers);
  }
  for (auto& client : clients) ASSERT_TRUE(client->readUntil("Press any key to continue...", 60));
  for (int i = 0; i < kCallers; ++i) {
    std::string handle = "caller" + std::to_string(i);
    fs::path folder = dir / "inbox" / (handle + "-1");
    std::string file = readFile(folder / (std::string(kinds[i % 5]) + ".app"));
    EXPECT_NE(file.find("Handle                  : " + handle + "\r\n"), std::string::npos)
        << handle;
    EXPECT_NE(file.find(": answer 11 of " + handle + "\r\n"), std::string::npos) << handle;
    // Every answer names this caller and no other: eleven lines end in its handle.
    int own = 0;
    for (std::size_t at = 0; (at = file.find(handle + "\r\n", at)) != std::string::npos; ++at)
      ++own;
    EXPECT_EQ(own, 11) << handle << ": another caller's answer crossed over";
    int entries = 0;
    for ([[maybe_unused]] auto& entry : fs::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 2) << handle << ": its file and its record, nothing else";
  }
}

}  // namespace
}  // namespace appgen::e2e
