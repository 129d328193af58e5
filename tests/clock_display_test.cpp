// The session clock on the last row: what a warning and an end write, where,
// and what they leave for the next frame; an end held for a key; an end
// that comes while a command runs, kept for after it.
#include "console/terminal/clock_display.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "console/runtime/errors.h"
#include "console/runtime/unique_fd.h"

namespace appgen {
namespace {

// A clock that says what it is told, once.
class ScriptedClock : public SessionClock {
 public:
  Due next;
  void inputArrived(std::int64_t) override {}
  // Clearing next means a second call gets a default Due, not the same end again, so whatever the
  // display still knows later it has kept itself.
  Due due(std::int64_t) override {
    Due due = next;
    next = Due{};
    return due;
  }
};

// Two ends that keep each write whole.
struct Sockets {
  Sockets() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    ours.reset(fds[0]);
    theirs.reset(fds[1]);
  }
  UniqueFd ours, theirs;
};

class ClockDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_.setLink(Link::Socket);
    link_.setAlive(true);
    display_.setClock(&clock_);
    // Records the hold instead of waiting for a key, so the tests run without delay and can check
    // the milliseconds asked for.
    display_.holdForKey = [this](int ms) { held_.push_back(ms); };
  }

  // Takes one packet, which is one write by the display, and gives an empty string instead of
  // blocking when none is waiting.
  std::string written() {
    char buffer[4096];
    ssize_t n = recv(sockets_.theirs.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

  // Runs `step`; the status of the end it threw, or -1 for none.
  template <typename Step>
  int endOf(Step step) {
    // Only ProgramEnd is turned into a status; another exception passes through and fails the
    // test.
    try {
      step();
    } catch (const ProgramEnd& end) {
      return end.status;
    }
    return -1;
  }

  // Members are built in this order: the link needs the sockets' descriptors, and the display
  // needs the link and the renderer.
  Sockets sockets_;
  CallerLink link_{sockets_.ours.get(), sockets_.ours.get()};
  Renderer renderer_;
  ClockDisplay display_{link_, renderer_};
  ScriptedClock clock_;
  std::vector<int> held_;
};

using Kind = SessionClock::Due::Kind;

TEST_F(ClockDisplayTest, AWarningIsDrawnOverTheLastRowUntilTheNextFrame) {
  for (int rows : {25, 24}) {
    renderer_.rowsShown = rows;
    renderer_.staleRows = 0;
    clock_.next = {Kind::Warning, "One minute left.", 0, 60000, 0};
    EXPECT_EQ(display_.beforeKeyWait(), 60000);
    std::string row = std::to_string(rows);
    // The text is 16 characters, so 63 spaces fill the row to column 79 and the last of 80 columns
    // is not written.
    EXPECT_EQ(written(), "\x1b[" + row + ";1H\x1b[0;1;33;44mOne minute left." +
                             std::string(79 - 16, ' ') + "\a");
    EXPECT_TRUE(display_.takeDrawnOver());
    EXPECT_FALSE(display_.takeDrawnOver()) << "told once";
    // Bit 0 stands for row 1, so a warning on row 25 sets bit 24 and one on row 24 sets bit 23.
    EXPECT_EQ(renderer_.staleRows, std::uint32_t{1} << (rows - 1));
    // The warning changed the terminal's colours outside a frame, so the renderer must not go on
    // believing an earlier attribute.
    EXPECT_EQ(renderer_.termAttr, -1);
    EXPECT_FALSE(display_.finalLine());
  }
  clock_.next = {};
  EXPECT_EQ(display_.beforeKeyWait(), -1);
  EXPECT_EQ(written(), "") << "nothing due, nothing drawn";
}

TEST_F(ClockDisplayTest, AnEndIsItsLineHeldThenTheEnd) {
  struct Case {
    bool cut;  // output was cut off before the end came
    int holdMs;
    std::string written;
  };
  // After a cut the line starts with CAN (0x18), which makes a terminal drop an escape sequence
  // left half sent. Attributes are reset before the row is erased, as many terminals erase in the
  // current background colour.
  const Case cases[] = {
      {false, 3000, "\x1b[25;1H\x1b[0m\x1b[KTime is up."},
      {true, 0, "\x18\x1b[25;1H\x1b[0m\x1b[KTime is up."},
  };
  for (const Case& c : cases) {
    held_.clear();
    if (c.cut) link_.markCut();
    clock_.next = {Kind::End, "Time is up.", 3, -1, c.holdMs};
    EXPECT_EQ(endOf([&] { display_.beforeKeyWait(); }), 3);
    EXPECT_EQ(written(), c.written);
    // A hold of 0 must not call holdForKey at all, not call it with 0.
    EXPECT_EQ(held_, c.holdMs > 0 ? std::vector<int>{c.holdMs} : std::vector<int>{});
    EXPECT_TRUE(display_.finalLine());
  }
}

TEST_F(ClockDisplayTest, AnEndWhileACommandRunsComesAfterIt) {
  clock_.next = {Kind::Nothing, "", 0, 700, 0};
  // An argument of -1 sets no limit, so the clock's 700 ms stands; below, the caller's 100 ms is
  // shorter and wins.
  EXPECT_EQ(display_.whileCommandRuns(-1), 700) << "woken when the next thing is due";
  clock_.next = {Kind::Nothing, "", 0, 700, 0};
  EXPECT_EQ(display_.whileCommandRuns(100), 100);
  clock_.next = {Kind::End, "Idle too long.", 4, -1, 3000};
  // The end is thrown at once but its line is kept back, so showPendingEnd must be called after
  // the command to write it and hold.
  EXPECT_EQ(endOf([&] { display_.whileCommandRuns(100); }), 4);
  EXPECT_EQ(written(), "") << "not shown while the command runs";
  EXPECT_EQ(display_.whileCommandRuns(100), 100) << "asked once";
  display_.showPendingEnd();
  EXPECT_EQ(written(), "\x1b[25;1H\x1b[0m\x1b[KIdle too long.");
  EXPECT_EQ(held_, std::vector<int>{3000});
  display_.showPendingEnd();
  EXPECT_EQ(written(), "") << "shown once";
}

TEST_F(ClockDisplayTest, WhileOutputStallsOnlyAnEndIsShown) {
  clock_.next = {Kind::Warning, "One minute left.", 0, 60000, 0};
  // A warning is dropped here, though its 60000 ms still comes back as the time to wait.
  EXPECT_EQ(display_.whileStalled(true), 60000);
  EXPECT_EQ(written(), "");
  EXPECT_FALSE(link_.cut());
  clock_.next = {Kind::End, "Time is up.", 3, -1, 0};
  EXPECT_EQ(endOf([&] { display_.whileStalled(true); }), 3);
  // Nothing marked the link cut beforehand: the end does so itself, which is why its line starts
  // with CAN.
  EXPECT_TRUE(link_.cut()) << "the frame it broke into is cancelled";
  EXPECT_EQ(written(), "\x18\x1b[25;1H\x1b[0m\x1b[KTime is up.");
}

}  // namespace
}  // namespace appgen
