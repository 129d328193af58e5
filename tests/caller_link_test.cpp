// The link to the other end, on socket pairs: telnet escaped in one place
// and commands as they are, held bytes leaving with the next write in one,
// a peer's commands answered and its window's size taken, a bounded write
// that gives up on a peer that does not read, and a hang-up.
#include "console/terminal/caller_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "console/runtime/errors.h"
#include "console/runtime/unique_fd.h"

namespace appgen {
namespace {

using namespace std::string_literals;

struct Pair {
  UniqueFd ours, theirs;
};

// A pair that keeps each write whole, so that write boundaries can be seen.
Pair packetPair() {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

std::string receive(int fd) {
  char buffer[65536];
  ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

TEST(CallerLink, WhatEachLinkDoes) {
  struct Case {
    Link link;
    LinkTraits traits;
  };
  const Case cases[] = {
      {Link::Local, {.caller = false, .telnet = false, .negotiates = false, .modes = true}},
      {Link::Caller, {.caller = true, .telnet = false, .negotiates = false, .modes = true}},
      {Link::Telnet, {.caller = true, .telnet = true, .negotiates = true, .modes = false}},
      {Link::DoorSocket, {.caller = true, .telnet = true, .negotiates = false, .modes = false}},
      {Link::Socket, {.caller = true, .telnet = false, .negotiates = false, .modes = false}},
  };
  for (const Case& c : cases) {
    LinkTraits traits = traitsOf(c.link);
    EXPECT_EQ(traits.caller, c.traits.caller);
    EXPECT_EQ(traits.telnet, c.traits.telnet);
    EXPECT_EQ(traits.negotiates, c.traits.negotiates);
    EXPECT_EQ(traits.modes, c.traits.modes);
  }
}

TEST(CallerLink, HeldBytesLeaveWithTheNextWriteEscapedOnceForTelnet) {
  struct Case {
    Link link;
    std::string written;  // for hold("\xFF modes"), send("screen \xFF")
  };
  const Case cases[] = {
      {Link::Socket,
       "\xFF modes"
       "screen \xFF"},
      {Link::Telnet, TelnetFilter::opening() + "\xFF\xFF modes" + "screen \xFF\xFF"},
      // A BBS's door socket: nothing offered, and never a byte 0xFF.
      {Link::DoorSocket, "  modesscreen  "},
  };
  for (const Case& c : cases) {
    Pair pair = packetPair();
    CallerLink link(pair.ours.get(), pair.ours.get());
    link.setLink(c.link);
    link.open();
    link.hold("\xFF modes");
    EXPECT_EQ(receive(pair.theirs.get()), "") << "held, not sent";
    link.send("screen \xFF");
    EXPECT_EQ(receive(pair.theirs.get()), c.written) << "in one write";
    EXPECT_EQ(receive(pair.theirs.get()), "");
    // Commands go as they are.
    link.sendCommands("\xFF\xFC\x05");
    EXPECT_EQ(receive(pair.theirs.get()), "\xFF\xFC\x05");
  }
}

TEST(CallerLink, TelnetCommandsAreTakenOutAnsweredAndTheWindowTaken) {
  Pair pair = packetPair();
  CallerLink link(pair.ours.get(), pair.ours.get());
  link.setLink(Link::Telnet);
  EXPECT_EQ(link.windowSize(), (WindowSize{80, 25})) << "the PC's until told";
  // Data, DO TIMING-MARK (refused), NAWS 100 x 30, more data.
  std::string in = "ab\xFF\xFD\x06"s + "c\xFF\xFA\x1F\x00\x64\x00\x1E\xFF\xF0"s + "d";
  ASSERT_EQ(send(pair.theirs.get(), in.data(), in.size(), 0), static_cast<ssize_t>(in.size()));
  std::string data;
  ASSERT_TRUE(link.read(data));
  EXPECT_EQ(data, "abcd");
  EXPECT_EQ(receive(pair.theirs.get()), "\xFF\xFC\x06") << "WONT, at once";
  EXPECT_EQ(link.takeReportedSize(), (WindowSize{100, 30}));
  EXPECT_EQ(link.takeReportedSize(), std::nullopt);
  EXPECT_EQ(link.windowSize(), (WindowSize{100, 30}));
  // A client that does not know its size says 0 x 0: the PC's is assumed.
  in = "\xFF\xFA\x1F\x00\x00\x00\x00\xFF\xF0"s;
  ASSERT_EQ(send(pair.theirs.get(), in.data(), in.size(), 0), static_cast<ssize_t>(in.size()));
  data.clear();
  ASSERT_TRUE(link.read(data));
  EXPECT_EQ(data, "");
  EXPECT_EQ(link.takeReportedSize(), (WindowSize{80, 25}));
}

// On a BBS's door socket the program offers nothing, but answers what the
// peer asks: agreed or refused, once.
TEST(CallerLink, OnADoorSocketOnlyWhatIsAskedIsAnswered) {
  Pair pair = packetPair();
  CallerLink link(pair.ours.get(), pair.ours.get());
  link.setLink(Link::DoorSocket);
  link.open();
  link.send("title");
  EXPECT_EQ(receive(pair.theirs.get()), "title") << "no options offered first";
  // DO ECHO, WILL NAWS, DO TERMINAL-TYPE, DO ECHO again.
  std::string in = "\xFF\xFD\x01\xFF\xFB\x1F\xFF\xFD\x18\xFF\xFD\x01"s;
  ASSERT_EQ(send(pair.theirs.get(), in.data(), in.size(), 0), static_cast<ssize_t>(in.size()));
  std::string data;
  ASSERT_TRUE(link.read(data));
  EXPECT_EQ(data, "");
  EXPECT_EQ(receive(pair.theirs.get()), "\xFF\xFB\x01\xFF\xFD\x1F\xFF\xFC\x18"s)
      << "WILL ECHO, DO NAWS, WONT TERMINAL-TYPE, and nothing twice";
}

TEST(CallerLink, ABoundedWriteGivesUpOnAPeerThatDoesNotRead) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  UniqueFd ours(fds[0]), theirs(fds[1]);
  fcntl(ours.get(), F_SETFL, fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
  CallerLink link(ours.get(), ours.get());
  link.setLink(Link::Socket);
  std::string lots(1 << 22, 'x');  // far beyond what the socket holds
  EXPECT_FALSE(link.sendWithin(lots, 50));
  EXPECT_FALSE(link.cut()) << "whoever gave up says whether that cut a frame";
}

TEST(CallerLink, TheEndOfTheConnectionHangsUp) {
  Pair pair = packetPair();
  CallerLink link(pair.ours.get(), pair.ours.get());
  link.setLink(Link::Telnet);
  link.setAlive(true);
  pair.theirs.reset();
  std::string data;
  try {
    link.read(data);
    FAIL() << "no hang-up";
  } catch (const ProgramError& error) {
    EXPECT_EQ(error.code, ErrorCode::DeviceIoError);
  }
  EXPECT_FALSE(link.alive());
}

}  // namespace
}  // namespace appgen
