// How the program fits the terminal it finds: the encoding asked of the
// terminal itself, the ANSI-BBS dialect for raw code page 437, redirected
// output, and terminals that cannot do it at all.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "e2e_support.h"
#include "exit_status.h"
#include "program_pane.h"
#include "pty_program.h"
#include "support/shell.h"
#include "tmux_session.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kMenuTop = "┌───────────────────┐";

using TerminalFit = ScratchTest;

struct LocaleCase {
  const char* name;
  std::string environment;  // for env(1): what the program starts with
  bool throughLuit;         // a byte-per-cell code page 437 terminal, made by luit
};

// Whatever the locale says, or fails to say, the terminal's own answer
// decides: glyphs come out right in a UTF-8 terminal and in a code page 437
// one alike.
TEST_F(TerminalFit, TheTerminalItselfDecidesTheEncoding) {
  const LocaleCase cases[] = {
      {"no locale at all", "-u LANG -u LC_ALL -u LC_CTYPE", false},
      {"the C locale", "-u LC_ALL -u LC_CTYPE LANG=C", false},
      {"POSIX", "-u LC_ALL -u LC_CTYPE LANG=POSIX", false},
      {"a locale that is not installed", "-u LC_ALL -u LC_CTYPE LANG=xx_YY", false},
      {"code page 437 through luit, locale C", "-u LC_ALL -u LC_CTYPE LANG=C", true},
      {"code page 437 through luit, no locale", "-u LANG -u LC_ALL -u LC_CTYPE", true},
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string program = "env -u COMSPEC " + c.environment + " " + quote(APPGEN_BINARY);
    if (c.throughLuit) program = "luit -encoding CP437 -- " + program;
    TmuxSession session(dir, program + "; sleep 600");
    ASSERT_TRUE(session.waitForText(kVersionLine));
    EXPECT_TRUE(session.waitForText(kMenuTop, 2)) << "the box glyphs are wrong";
    auto text = session.text();
    EXPECT_EQ(text[0].find("ä"), std::string::npos) << "the probe was left on the screen";
    // A key typed now arrives right, and no probe answer was taken for one.
    session.keys("Enter");
    ASSERT_TRUE(session.waitForText("KVR Artist Application"));
    session.literal("é");
    session.keys("Enter");
    ASSERT_TRUE(session.waitForText("Handle                  : é"));
  }
}

// Every escape sequence of a whole session in the raw code page 437 dialect:
// cursor moves, EL, ED, save and restore, SGR 0, 1, 5, 7, 30-37 and 40-47, the
// cursor's visibility and autowrap, and the one cursor report request.
TEST_F(TerminalFit, RawCodePage437SpeaksOnlyAnsiBbs) {
  PtyProgram program(dir, {.locale = "C"});
  std::string all;
  ASSERT_TRUE(program.readUntil([](std::string& s) { return s.find("Quit") != std::string::npos; },
                                all, 10));
  all += program.readUntilQuiet(300);
  auto step = [&](const std::string& keys, const std::string& until) {
    program.send(keys);
    ASSERT_TRUE(program.readUntil(
        [&](std::string& s) { return s.find(until) != std::string::npos; }, all, 10))
        << until;
    all += program.readUntilQuiet(100);
  };
  step("\x1b[B\x1b[B\x1b[A\x1b[A", "Artist");
  step("\r", "KVR Artist Application");
  step("abc\x1b[2~x\x1b[D\x1b[3~", "ab");  // insert mode, Del
  step("\x1b", " ");                       // Esc erases
  step("\r", "Full Real Name");
  for (int q = 2; q <= 11; ++q) program.send("a\r");
  ASSERT_TRUE(program.readUntilText("Press any key to continue...", 10));
  step("x", kVersionLine);
  step("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\r", "Press any key to return to DOS...");
  program.send("q");
  all += program.readUntilQuiet(300);
  std::regex sequence("\x1b(\\[[0-9;?]*[ -/]*[@-~]|.)");
  std::regex allowed(
      "\x1b\\[([0-9;]*[HfABCDKJsu]|6n|\\?(25|7)[hl]|(0|1|5|7|3[0-7]|4[0-7])(;(0|1|5|7|3[0-7]|4[0-7]"
      "))*m|m)");
  int count = 0;
  for (auto it = std::sregex_iterator(all.begin(), all.end(), sequence);
       it != std::sregex_iterator(); ++it) {
    ++count;
    EXPECT_TRUE(std::regex_match(it->str(), allowed)) << ::testing::PrintToString(it->str());
  }
  EXPECT_GT(count, 50);
}

// With standard output redirected the program still works on the terminal,
// and the file gets exactly the fatal report, with no key wait; the terminal
// shows the report too, and its cursor stays below it, whether the stop
// comes on a form or at the title.
TEST_F(TerminalFit, RedirectedOutputGetsTheFatalReport) {
  for (bool atTheTitle : {false, true}) {
    SCOPED_TRACE(atTheTitle ? "at the title" : "on a form");
    TearDown();
    SetUp();
    if (atTheTitle) {
      fs::create_directory(dir / "kvr.dat");  // the logo cannot be written
    } else {
      std::ofstream(dir / "artist.app") << "an earlier application";
      fs::permissions(dir / "artist.app", fs::perms::owner_read);
    }
    TmuxSession session(dir, "env -u COMSPEC LANG=C.UTF-8 LC_ALL=C.UTF-8 " + quote(APPGEN_BINARY) +
                                 " > out.txt; " + noteExitStatus(dir) + "; sleep 600");
    if (!atTheTitle) {
      ASSERT_TRUE(session.waitForText(kVersionLine));
      session.keys("Enter");
      ASSERT_TRUE(session.waitForText("KVR Artist Application"));
      for (int i = 0; i < 11; ++i) session.keys("x Enter");
    }
    EXPECT_EQ(notedExitStatus(dir, 5), "75") << "it waited for a key nobody is asked for";
    EXPECT_EQ(readFile(dir / "out.txt"),
              "\r\nPath/File access error in module KVR      at address 0A3F:01C2\r\n");
    EXPECT_TRUE(session.waitForText("Path/File access error in module KVR", 1))
        << "the report is shown on the terminal too";
    std::vector<std::string> rows = session.text();
    std::size_t reportRow = 0;
    while (reportRow < rows.size() && rows[reportRow].find("Path/File") == std::string::npos) {
      ++reportRow;
    }
    EXPECT_EQ(session.tmux("display -p -t main '#{cursor_y}'"),
              std::to_string(std::min<std::size_t>(reportRow + 1, 24)) + "\n")
        << "the cursor is not below the report";
  }
}

// A locale names what the terminal decodes: one whose character set lacks the
// program's boxes and blocks (Latin-1, here made for the test) is told so on
// standard error before anything is drawn, status 1; the same name with no
// such locale installed says nothing, and the terminal is asked.
TEST_F(TerminalFit, ACharacterSetWithoutTheScreensGlyphsIsRefused) {
  fs::create_directories(dir / "locales");
  ASSERT_EQ(testing::runShell("localedef -i en_US -f ISO-8859-1 " +
                              quote((dir / "locales" / "en_US.ISO-8859-1").string()) + " 2>&1")
                .status,
            0)
      << "localedef could not make a Latin-1 locale (the locales package is missing)";
  setenv("LOCPATH", (dir / "locales").c_str(), 1);
  {
    PtyProgram program(dir, {.locale = "en_US.ISO-8859-1"});
    std::string out = program.readUntilQuiet(500);
    EXPECT_NE(out.find("this terminal's character set (ISO-8859-1) cannot show Application "
                       "Generator's screens; use a UTF-8 terminal, for example with "
                       "LC_ALL=C.UTF-8"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << ::testing::PrintToString(out);
    int status = program.waitForExit(5);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
  }
  unsetenv("LOCPATH");
  PtyProgram program(dir, {.locale = "en_US.ISO-8859-1"});  // not installed now
  EXPECT_TRUE(program.readUntilText(kVersionLine, 10));
}

// A terminal without cursor addressing gets one line and not one escape sequence.
TEST_F(TerminalFit, DumbTerminalIsRefusedWithoutAnEscape) {
  PtyProgram program(dir, {.term = "dumb"});
  std::string out = program.readUntilQuiet(500);
  EXPECT_NE(out.find("needs an ANSI terminal"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << ::testing::PrintToString(out);
  int status = program.waitForExit(5);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace appgen::e2e
