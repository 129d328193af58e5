// The socket a BBS names in DOOR32.SYS (comm type 2), of both kinds: the
// caller's own telnet connection, which the BBS negotiated before it ran
// the door; and a socket of the BBS's own, which it relays to the caller in
// its own telnet, doubling every 0xFF the door sends (Synchronet's passthru
// socket, src/sbbs3/main.cpp, passthru_thread). On neither does the program
// start a negotiation, and neither ever gets a byte 0xFF from it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "e2e_support.h"
#include "pane_screen.h"
#include "raw_client.h"
#include "support/byte_string.h"
#include "tmux_session.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::byteString;

constexpr char kDoor32[] =
    "2\r\n3\r\n38400\r\nTestBBS\r\n1\r\nAnn Example\r\nNightowl\r\n20\r\n45\r\n1\r\n4\r\n";

// The door on one end of a socket pair, as descriptor 3, the drop file's
// handle; the other end to `bbs`.
ChildProcess startDoor(const fs::path& dir, int& bbs) {
  std::ofstream(dir / "door32.sys") << kDoor32;
  int pair[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ChildProcess program =
      startOnConnection(dir.string(), APPGEN_BINARY, {"--door", "door32.sys", "--inbox", "inbox"},
                        {}, pair[1], ConnectionAs::Descriptor3);
  close(pair[1]);
  bbs = pair[0];
  return program;
}

// A BBS of the first kind: the caller's own telnet connection, handed over.
// The caller (a raw client answering the probe as code page 437) sees no
// negotiation before the title, has what it asks answered, and gets the
// no-break space it types echoed as a blank.
TEST(Door32Socket, TheCallersOwnConnectionIsSpokenToOnlyWhenItAsks) {
  ScratchFolder scratch("appgen-socket-XXXXXX", ScratchFolder::Access::Anyone);
  const fs::path& dir = scratch.path();
  int end = -1;
  ChildProcess program = startDoor(dir, end);
  {
    RawClient caller(RawClient::Adopt{}, end);
    ASSERT_TRUE(caller.readUntil(kVersionLine)) << "no title on the socket";
    EXPECT_EQ(caller.seen().find('\xFF'), std::string::npos) << "a negotiation of the program's";
    caller.forget();
    caller.send("\xFF\xFD\x01\xFF\xFB\x1F"s);  // DO ECHO, WILL NAWS
    EXPECT_TRUE(caller.readUntil("\xFF\xFB\x01\xFF\xFD\x1F"s)) << "WILL ECHO, DO NAWS";
    caller.send(byteString({0xFF, 0xFA, 0x1F, 0, 40, 0, 10, 0xFF, 0xF0}));  // NAWS 40 x 10
    ASSERT_TRUE(caller.readUntil("Application Generator needs 80 x 24."));
    caller.send(byteString({0xFF, 0xFA, 0x1F, 0, 80, 0, 25, 0xFF, 0xF0}));
    ASSERT_TRUE(caller.readUntil(kVersionLine));
    caller.forget();
    caller.send("\x1b[B\r");
    ASSERT_TRUE(caller.readUntil("KVR Writer Application"));
    caller.forget();
    caller.send("w\xFF\xFFw\r");  // "w", a no-break space (IAC IAC), "w"
    for (int q = 2; q <= 11; ++q) caller.send("w\r");
    ASSERT_TRUE(caller.readUntil("Press any key to continue..."));
    EXPECT_NE(caller.seen().find("w w"), std::string::npos) << "the no-break space as a blank";
    EXPECT_EQ(caller.seen().find('\xFF'), std::string::npos) << "a byte 0xFF on the wire";
  }  // the caller hangs up
  int status = 0;
  EXPECT_TRUE(program.endedWithin(5, status)) << "the program outlived the caller's socket";
  EXPECT_NE(readFile(dir / "inbox" / "Nightowl" / "writer.app")
                .find("Handle                  : w\xFFw\r\n"),
            std::string::npos)
      << "the answer keeps what was typed";
  EXPECT_NE(
      readFile(dir / "inbox" / "appgen.log").find("node=4 mode=door io=socket alias=\"Nightowl\""),
      std::string::npos);
}

// A BBS of the second kind, between a real telnet client (Debian's, in
// tmux, through luit as a code page 437 terminal) and the door: it speaks
// telnet to the caller itself, takes the caller's commands out, and relays
// the door's bytes with every 0xFF doubled. It keeps what the door sent.
class EscapingBbs {
 public:
  explicit EscapingBbs(int door) : door_(door) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~EscapingBbs() {
    stop_ = true;
    thread_.join();
    close(listener_);
    close(door_);
  }
  EscapingBbs(const EscapingBbs&) = delete;
  EscapingBbs& operator=(const EscapingBbs&) = delete;

  int port() const { return port_; }
  std::string doorSent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

 private:
  void run() {
    int client = -1;
    while (!stop_ && client < 0) {
      struct pollfd p {
        listener_, POLLIN, 0
      };
      if (poll(&p, 1, 100) > 0) client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (client < 0) return;
    // The BBS's own negotiation: it echoes, suppresses go-ahead, binary both ways.
    std::string opening =
        byteString({0xFF, 0xFB, 1, 0xFF, 0xFB, 3, 0xFF, 0xFD, 3, 0xFF, 0xFB, 0, 0xFF, 0xFD, 0});
    sendAll(client, opening);
    char buffer[8192];
    while (!stop_) {
      struct pollfd fds[2] = {{client, POLLIN, 0}, {door_, POLLIN, 0}};
      if (poll(fds, 2, 100) <= 0) continue;
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        sendAll(door_, withoutCommands(std::string_view(buffer, static_cast<std::size_t>(n))));
      }
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        ssize_t n = read(door_, buffer, sizeof buffer);
        if (n <= 0) break;
        std::string bytes(buffer, static_cast<std::size_t>(n)), escaped;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          sent_ += bytes;
        }
        for (char c : bytes) {
          escaped += c;
          if (c == '\xFF') escaped += c;
        }
        sendAll(client, escaped);
      }
    }
    close(client);
  }

  // The caller's bytes with its telnet commands taken out, kept across reads.
  std::string withoutCommands(std::string_view bytes) {
    std::string data;
    for (char c : bytes) {
      auto b = static_cast<unsigned char>(c);
      switch (state_) {
        case State::Data:
          if (b == 0xFF)
            state_ = State::Iac;
          else
            data += c;
          break;
        case State::Iac:
          if (b == 0xFF) {
            data += c;
            state_ = State::Data;
          } else if (b >= 251) {
            state_ = State::Option;
          } else if (b == 250) {
            state_ = State::Sub;
          } else {
            state_ = State::Data;
          }
          break;
        case State::Option:
          state_ = State::Data;
          break;
        case State::Sub:
          if (b == 0xFF) state_ = State::SubIac;
          break;
        case State::SubIac:
          state_ = b == 240 ? State::Data : State::Sub;
          break;
      }
    }
    return data;
  }

  static void sendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  enum class State { Data, Iac, Option, Sub, SubIac } state_ = State::Data;
  int door_, listener_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string sent_;
  std::thread thread_;
};

TEST(Door32Socket, ThroughABbsThatEscapesItselfTheScreensAreExact) {
  ScratchFolder scratch("appgen-relay-XXXXXX", ScratchFolder::Access::Anyone);
  const fs::path& dir = scratch.path();
  int end = -1;
  ChildProcess program = startDoor(dir, end);
  EscapingBbs bbs(end);
  TmuxSession session(dir, "luit -encoding CP437 -- telnet 127.0.0.1 " +
                               std::to_string(bbs.port()) + "; sleep 600");
  EXPECT_EQ(waitForGolden(session, "title"), "");
  ASSERT_TRUE(fillInTheWriterForm(session));
  EXPECT_EQ(readFile(dir / "inbox" / "Nightowl" / "writer.app"),
            readFile(fs::path(APPGEN_FIXTURES) / "writer.app"));
  EXPECT_EQ(bbs.doorSent().find('\xFF'), std::string::npos)
      << "a byte the BBS doubled for the caller: a telnet command of the program's, or a 0xFF";
}

}  // namespace
}  // namespace appgen::e2e
