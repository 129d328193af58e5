// The real terminal's input loop on a pseudo-terminal: bytes arrive in random
// pieces with pauses, the window shrinks below 80x24 and grows again, and the
// reader sometimes falls behind. The keys must be exactly those the decoder
// gives for the whole input at once, in order, the key queue must stay
// within its bound, and the loop must sleep rather than spin.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/model/keys.h"
#include "console/runtime/console.h"
#include "console/terminal/terminal.h"

namespace appgen {
namespace {

// Pieces of input a person, a paste or a terminal would send.
const char* const kTokens[] = {
    "a",
    "Z",
    "7",
    " ",
    "\r",
    "\r\n",
    "\n",
    "\x1b[A",
    "\x1b[1;5D",
    "\x1bOP",
    "\x1b[3~",
    "\x1b[[A",
    "\x1bx",
    "\xc3\xa9",
    "\xe2\x96\x91",
    "\xe2\x82\xac",
    "\x1b[99~",
    "\x7f",
    "\t",
    "\x1b[<0;5;5M",
    "\x1b\x1b[B",
    "\xff",
};

std::vector<Key> decodeWhole(const std::string& bytes) {
  KeyDecoder decoder(true, 1000);
  decoder.feed(bytes, 0);
  std::vector<Key> keys;
  for (std::int64_t now : {0, 5000}) {
    while (auto key = decoder.next(now)) keys.push_back(*key);
  }
  return keys;
}

void setSize(int fd, int rows, int cols) {
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(fd, TIOCSWINSZ, &size);
}

TEST(TerminalInput, KeysSurviveAnySplitPauseAndResize) {
  // The Escape delay is long next to the pauses, so that a busy machine
  // cannot stretch a pause past it.
  setenv("ESCDELAY", "1000", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  setSize(slave, 25, 80);
  Terminal terminal(slave, slave);
  ASSERT_FALSE(terminal.start().has_value());
  resetConsole(&terminal);

  // Whatever the program draws is read and thrown away, as a terminal would.
  std::atomic<bool> done{false};
  std::thread screen([&] {
    char buffer[65536];
    while (!done) {
      struct pollfd fd {
        master, POLLIN, 0
      };
      if (poll(&fd, 1, 20) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
    }
  });

  std::mt19937 rng(20261222);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::string input;
    int tokens = round % 4 == 3 ? 5000 : 300;  // now and then more than the key queue holds
    for (int i = 0; i < tokens; ++i) {
      input += kTokens[std::uniform_int_distribution<std::size_t>(0, std::size(kTokens) - 1)(rng)];
    }
    input += "z";  // nothing left unsettled at the end
    std::vector<Key> expected = decodeWhole(input);

    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < input.size();) {
      at += std::uniform_int_distribution<std::size_t>(1, 40)(rng);
      cuts.push_back(std::min(at, input.size()));
    }
    bool lagging = round % 4 == 3;
    unsigned seed = static_cast<unsigned>(rng());
    long pollsBefore = terminal.pollCount();
    std::thread typist([&, seed] {
      std::mt19937 local(seed);
      std::size_t from = 0;
      for (std::size_t i = 0; i < cuts.size(); ++i) {
        std::string piece = input.substr(from, cuts[i] - from);
        from = cuts[i];
        for (std::size_t off = 0; off < piece.size();) {
          ssize_t n = write(master, piece.data() + off, piece.size() - off);
          if (n > 0) off += static_cast<std::size_t>(n);
        }
        if (i % 50 == 25) {
          // The window shrinks below 80x24 for a moment, then comes back.
          setSize(slave, 20, 60);
          raise(SIGWINCH);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          setSize(slave, 25, 80);
          raise(SIGWINCH);
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(local)));
      }
    });
    if (lagging) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<Key> got;
    std::size_t most = 0;
    while (got.size() < expected.size()) {
      got.push_back(nextKey());
      most = std::max(most, terminal.queuedKeys() + console().typeAhead.size());
    }
    typist.join();
    EXPECT_EQ(got, expected);
    EXPECT_LE(most, kMaxQueuedKeys + 1);
    // A sleep for each piece, resize and key at most: a spin would be thousands more.
    long polls = terminal.pollCount() - pollsBefore;
    EXPECT_LE(polls, static_cast<long>(2 * cuts.size() + expected.size() + 100)) << polls;
  }
  done = true;
  screen.join();
  terminal.restore();
  close(master);
  close(slave);
  unsetenv("ESCDELAY");
  unsetenv("LC_ALL");
}

// A session's clock that counts what the terminal tells it.
struct CountingClock : SessionClock {
  int activity = 0;
  void inputArrived(std::int64_t) override { ++activity; }
  Due due(std::int64_t) override { return {}; }
};

// Only keys and new window sizes are the caller's activity: a cursor
// report, or a character that has to be refused, is not.
TEST(TerminalInput, OnlyKeysAndResizesAreActivity) {
  setenv("LC_ALL", "C.UTF-8", 1);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  setSize(slave, 25, 80);
  Terminal terminal(slave, slave);
  CountingClock clock;
  terminal.setSessionClock(&clock);
  ASSERT_FALSE(terminal.start().has_value());
  char drawn[65536];
  auto arrive = [&](const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    terminal.waitForInputOr(-1, 500);
    struct pollfd out {
      master, POLLIN, 0
    };
    if (poll(&out, 1, 0) > 0) {
      [[maybe_unused]] ssize_t n = read(master, drawn, sizeof drawn);  // what it drew
    }
  };
  int before = clock.activity;
  arrive("\x1b[5;5R");     // a cursor report
  arrive("\xe2\x82\xac");  // a euro sign, which code page 437 lacks
  EXPECT_EQ(clock.activity, before);
  arrive("a");
  EXPECT_EQ(clock.activity, before + 1);
  setSize(slave, 30, 100);
  raise(SIGWINCH);
  terminal.checkInterrupts();
  EXPECT_EQ(clock.activity, before + 2);
  terminal.restore();
  close(master);
  close(slave);
  unsetenv("LC_ALL");
}

}  // namespace
}  // namespace appgen
