// The real program on a bare pseudo-terminal: the exact bytes it sends, and
// how it ends when the terminal goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "e2e_support.h"
#include "pty_program.h"
#include "support/byte_budgets.h"
#include "support/shell.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;

using Pty = ScratchTest;

// What a slow link pays for each step; these figures must not grow.
TEST_F(Pty, BytesSentForTheTitleAndAMenuMove) {
  PtyProgram program(dir);
  std::string first = program.readUntilQuiet();
  EXPECT_NE(first.find(kVersionLine), std::string::npos);
  EXPECT_LE(first.size(), budget::kFirstFrame);
  program.send("\x1b[B");
  std::string move = program.readUntilQuiet();
  EXPECT_LE(move.size(), budget::kMenuMove) << ::testing::PrintToString(move);
  EXPECT_NE(move.find("Writer"), std::string::npos);
  program.send("\x1b[A");
  EXPECT_LE(program.readUntilQuiet().size(), budget::kMenuMove);
  program.send("\x1b[A");  // already at the top: the redraw changes nothing on screen
  EXPECT_EQ(program.readUntilQuiet(), "");
  std::cout << "first frame " << first.size() << " bytes, menu move " << move.size() << " bytes\n";
}

#if defined(__linux__)
TEST_F(Pty, IdleMenuNeverWakesUp) {
  PtyProgram program(dir);
  program.readUntilQuiet();
  long before = procStatus(program.pid(), "voluntary_ctxt_switches:");
  usleep(1000000);
  EXPECT_EQ(procStatus(program.pid(), "voluntary_ctxt_switches:"),
            before);  // asleep in poll(), no timers
}
#endif

TEST_F(Pty, TypedCharacterInAField) {
  PtyProgram program(dir);
  program.readUntilQuiet();
  program.send("\r");
  std::string form = program.readUntilQuiet();
  EXPECT_NE(form.find("KVR Artist Application"), std::string::npos);
  program.send("a");
  std::string first = program.readUntilQuiet();
  program.send("b");
  std::string second = program.readUntilQuiet();
  EXPECT_LE(first.size(), budget::kTypedCharacter) << ::testing::PrintToString(first);
  EXPECT_EQ(second, "b");
}

TEST_F(Pty, SmallWindowShowsANoticeThenRepaints) {
  PtyProgram program(dir, {.rows = 20, .cols = 60});
  std::string notice = program.readUntilQuiet();
  EXPECT_NE(notice.find("This window is 60 x 20."), std::string::npos);
  EXPECT_NE(notice.find("Application Generator needs 80 x 24."), std::string::npos);
  EXPECT_EQ(notice.find(kVersionLine), std::string::npos);
  program.resize(24, 80);
  std::string repaint = program.readUntilQuiet();
  EXPECT_NE(repaint.find(kVersionLine), std::string::npos);
}

TEST_F(Pty, WithoutAUtf8LocaleTheBytesAreCodePage437) {
  PtyProgram program(dir, {.locale = "C"});
  std::string first = program.readUntilQuiet();
  EXPECT_NE(first.find("\xDA\xC4\xC4\xC4"), std::string::npos);  // the menu frame's top, raw
  EXPECT_EQ(first.find("\xE2\x94\x80"), std::string::npos);      // no UTF-8 "─"
  program.send("\r");
  program.readUntilQuiet();
  program.send("\x82t\x82\r");  // typed as code page 437 bytes
  for (int q = 2; q <= 11; ++q) program.send("a\r");
  ASSERT_TRUE(program.readUntilText("Press any key to continue...", 10));
  EXPECT_NE(readFile(dir / "artist.app").find("Handle                  : \x82t\x82\r\n"),
            std::string::npos);
}

TEST_F(Pty, TrueColourSendsTheExactCgaPalette) {
  PtyProgram program(dir, {.trueColour = true});
  std::string first = program.readUntilQuiet();
  EXPECT_NE(first.find("38;2;0;170;170"), std::string::npos);   // cyan, AA on green and blue
  EXPECT_NE(first.find("38;2;85;255;255"), std::string::npos);  // light cyan
  EXPECT_EQ(first.find("\x1b[36m"), std::string::npos);         // no 16-colour codes
  EXPECT_LE(first.size(), budget::kFirstFrameTrueColour);
}

TEST_F(Pty, LoneEscapeErasesTheField) {
  PtyProgram program(dir);
  program.readUntilQuiet();
  program.send("\r");
  program.readUntilQuiet();
  program.send("abc");
  program.readUntilQuiet(100);
  program.send("\x1b");  // alone: after the ESC delay it is the Escape key
  std::string erased = program.readUntilQuiet(200);
  EXPECT_NE(erased.find("   "), std::string::npos) << ::testing::PrintToString(erased);
  program.send("x\r");
  for (int q = 2; q <= 11; ++q) program.send("a\r");
  ASSERT_TRUE(program.readUntilText("Press any key to continue...", 10));
  EXPECT_NE(readFile(dir / "artist.app").find("Handle                  : x\r\n"),
            std::string::npos);
}

TEST(NotATerminal, SaysSoAndFails) {
  // Standard input at end of file, closed, or output that is not a terminal:
  // a clear message and status 1, never a spin or a hang.
  // Each keeps standard error on the pipe the test reads.
  for (const char* redirect : {"</dev/null 2>&1", "<&- 2>&1", "</dev/null 2>&1 >/dev/null"}) {
    // In a session of its own, with no controlling terminal to fall back on.
    std::string command =
        std::string("cd /tmp && timeout 5 setsid -w ") + APPGEN_BINARY + " " + redirect;
    testing::ShellRun ran = testing::runShell(command);
    EXPECT_NE(ran.out.find("appgen: standard input and output must be a terminal\n"),
              std::string::npos)
        << redirect;
    EXPECT_EQ(ran.status, 1) << redirect;
  }
}

}  // namespace
}  // namespace appgen::e2e
