/*
 * Checks how a command line is run, by the built-in interpreter or by the program COMSPEC names,
 * and how the program ends on a fatal error. The built-in interpreter is judged by the text it
 * gives back, runCommand by what reaches the screen or a file, and fatalStop by its status and its
 * report. The console is state shared by the tests, so those that use it first reset it with a
 * scripted host of their own. File names are relative to the scratch folder that a TempDir holds
 * for the length of a test.
 */
#include "console/runtime/command.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "console/runtime/program_end.h"
#include "support/scratch_folder.h"
#include "support/screen_text.h"
#include "support/scripted_host.h"
#include "support/shell.h"

namespace appgen {
namespace {

using testing::ScriptedHost;
using testing::TempDir;
using testing::trimmedRow;
using testing::writeFile;

std::string builtin(std::string_view line) {
  std::string output;
  runBuiltinCommand(line, output);
  return output;
}

TEST(BuiltinInterpreter, TypeAndDel) {
  TempDir dir;
  writeFile("kvr.dat", "logo\r\n\x1b[0m\x1atrailing junk");
  EXPECT_EQ(builtin("type kvr.dat"), "logo\r\n\x1b[0m");  // stops at Ctrl-Z
  // The command's case and the blanks around the name make no difference.
  EXPECT_EQ(builtin("TYPE  kvr.dat "), "logo\r\n\x1b[0m");
  EXPECT_EQ(builtin("del kvr.dat"), "");
  EXPECT_FALSE(std::filesystem::exists("kvr.dat"));
  EXPECT_EQ(builtin("type kvr.dat"), "File not found\r\n");
  EXPECT_EQ(builtin("del kvr.dat"), "File not found\r\n");
  EXPECT_EQ(builtin("type"), "Required parameter missing\r\n");
  EXPECT_EQ(builtin("format c:"), "Bad command or file name\r\n");
  std::filesystem::create_directory("sub");
  EXPECT_EQ(builtin("type sub"), "Access denied\r\n");
  EXPECT_EQ(builtin("del sub"), "Access denied\r\n");
}

TEST(RunCommand, TooLongIsAnIllegalFunctionCall) {
  ScriptedHost host;
  resetConsole(&host);
  try {
    // "type " and 120 letters make 125 characters, one more than the 124 that pass below.
    runCommand("type " + std::string(120, 'x'));
    FAIL() << "no error";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.code, ErrorCode::IllegalFunctionCall);
  }
  EXPECT_NO_THROW(runCommand("del " + std::string(120, 'x')));  // 124 characters: allowed
}

TEST(RunCommand, ConsoleTakesOverTheCursorAndKeepsItsColours) {
  TempDir dir;
  ScriptedHost host;
  resetConsole(&host);
  // Keeps an interpreter set in the tester's environment from running in place of the built-in
  // one.
  unsetenv("COMSPEC");
  setColour(3, 0);
  writeFile("x.txt", "\x1b[2;1H\x1b[1;31mred\x1b[25;5H!\a");
  runCommand("type x.txt");
  // Bold red is colour 12. The text was put on row 2 and went up one row with the scroll.
  EXPECT_EQ(console().screen.at(1, 1), (Cell{'r', makeAttribute(12, 0)}));  // row 2, scrolled up
  // The display ended on row 25, so the console made a line end first: rows 1-24 scrolled.
  EXPECT_EQ(console().row, 24);
  EXPECT_EQ(console().col, 1);
  EXPECT_EQ(console().attr, makeAttribute(3, 0));
  EXPECT_EQ(host.beeps, 1);
  // Row 25 takes no part in the scroll, so the mark is still there although the cursor is back on
  // row 24.
  EXPECT_EQ(console().screen.at(25, 5).glyph, '!');
}

#if defined(__linux__)
TEST(RunCommand, TheInterpreterGetsDefaultSignalsBack) {
  TempDir dir;
  ScriptedHost host;
  resetConsole(&host);
  // The program ignores these two; the interpreter must not inherit that.
  auto oldPipe = signal(SIGPIPE, SIG_IGN);
  auto oldSize = signal(SIGXFSZ, SIG_IGN);
  writeFile("interp.sh", "#!/bin/sh\ngrep SigIgn /proc/$$/status > ignored\n");
  std::filesystem::permissions("interp.sh", std::filesystem::perms::owner_all);
  setenv("COMSPEC", (dir.path() / "interp.sh").c_str(), 1);
  runCommand("type kvr.dat");
  unsetenv("COMSPEC");
  signal(SIGPIPE, oldPipe);
  signal(SIGXFSZ, oldSize);
  std::string line = testing::readFile("ignored");
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  // Skips "SigIgn:" and reads the rest as hexadecimal. Signal n is bit n - 1, so SIGPIPE, 13 on
  // Linux, is bit 12.
  unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u);
  EXPECT_EQ(mask & (1ull << (SIGXFSZ - 1)), 0u);
}
#endif

#if defined(__linux__)
// What the interpreter starts in a session of its own (setsid) does not
// escape: it is ended with the interpreter.
TEST(RunCommand, WhatTheInterpreterStartsInASessionOfItsOwnIsEndedToo) {
  TempDir dir;
  ScriptedHost host;
  resetConsole(&host);
  // The closing sleep gives setsid time to start its process before the interpreter ends.
  writeFile("interp.sh",
            "#!/bin/sh\nsetsid sh -c 'sleep 608' </dev/null >/dev/null 2>&1 &\n"
            "sleep 0.2\n");
  std::filesystem::permissions("interp.sh", std::filesystem::perms::owner_all);
  setenv("COMSPEC", (dir.path() / "interp.sh").c_str(), 1);
  runCommand("type kvr.dat");
  unsetenv("COMSPEC");
  // The pattern slee[p] matches "sleep 608" but not its own spelling, so pgrep does not find the
  // shell that runs it.
  EXPECT_EQ(testing::runShell("pgrep -f 'slee[p] 608'").out, "")
      << "the process in a session of its own outlived the interpreter";
  testing::runShell("pkill -f 'slee[p] 608'");
}
#endif

TEST(FatalStop, ReportsOnScreenWaitsAndGivesTheErrorNumber) {
  ScriptedHost host;
  resetConsole(&host);
  host.press(extendedKey(scan::kUp));  // any key ends the wait, an arrow too
  // A second key that must stay unread: afterwards one key is left, in the script or in the
  // type-ahead.
  host.type("k");
  moveCursor(5, 1);
  int status = fatalStop(ProgramError(ErrorCode::DiskFull, FailPlace::CreateFile));
  EXPECT_EQ(status, 61);
  EXPECT_EQ(trimmedRow(6), "Disk full in module KVR      at address 0A3F:01C2");
  EXPECT_EQ(trimmedRow(8), "Hit any key to return to system");
  EXPECT_EQ(host.script.size() + console().typeAhead.size(), 1u) << "the arrow ended the wait";
}

TEST(FatalStop, BreakPrintsNoReportAndGives130) {
  ScriptedHost host;
  resetConsole(&host);
  host.type("k");
  moveCursor(5, 1);
  EXPECT_EQ(fatalStop(ProgramError(ErrorCode::Break, FailPlace::FieldInput)), 130);
  // Without a report the prompt comes two rows higher than for the full disk, on row 6 and not on
  // 8.
  EXPECT_EQ(trimmedRow(5), "");
  EXPECT_EQ(trimmedRow(6), "Hit any key to return to system");
}

}  // namespace
}  // namespace appgen
