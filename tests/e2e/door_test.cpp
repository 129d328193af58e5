// The program as a BBS runs a stdio door: a drop file in a node folder, the
// program on a pseudo-terminal with LANG=C, and the caller's code page 437
// terminal made by luit inside tmux.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "exit_status.h"
#include "pty_program.h"
#include "support/shell.h"
#include "tmux_session.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;

std::string door32(const std::string& alias, int emulation = 1, int minutes = 45) {
  return "0\r\n0\r\n38400\r\nTestBBS 1.0\r\n1\r\nAnn Example\r\n" + alias + "\r\n20\r\n" +
         std::to_string(minutes) + "\r\n" + std::to_string(emulation) + "\r\n3\r\n";
}

class Door : public ScratchTest {
 protected:
  // A test may make the minutes of the time limits shorter: it then runs the
  // program's build for the tests, which takes them from the environment.
  int minuteMs = 60000;
  std::string comspec;  // the interpreter; none (the built-in one) when empty

  // Runs a door session in tmux, through luit unless `direct`; the program's
  // exit status goes to "status", its standard error to "stderr".
  TmuxSession door(const std::string& dropText, const std::string& extra = "",
                   bool direct = false) {
    fs::create_directories(dir / "node3");
    std::ofstream(dir / "node3" / "door32.sys", std::ios::binary) << dropText;
    fs::create_directories(dir / "tmp");
    std::string program =
        "env -u LC_ALL " +
        (comspec.empty() ? std::string("-u COMSPEC") : "COMSPEC=" + quote(comspec)) +
        " LANG=C APPGEN_TEST_MINUTE_MS=" + std::to_string(minuteMs) +
        " TMPDIR=" + quote((dir / "tmp").string()) + " " +
        quote(minuteMs == 60000 ? APPGEN_BINARY : APPGEN_HOOKED_BINARY) +
        " --door node3/door32.sys --inbox inbox " + extra;
    std::string command = direct ? program + " 2> stderr; " + noteExitStatus(dir) + "; sleep 600"
                                 : "luit -encoding CP437 -- sh -c " +
                                       quote(program + " 2> stderr; " + noteExitStatus(dir)) +
                                       "; sleep 600";
    return TmuxSession(dir, command);
  }
  std::string status() { return notedExitStatus(dir); }
  void fillWriterForm(TmuxSession& session) {
    ASSERT_TRUE(session.waitForText(kVersionLine));
    ASSERT_TRUE(fillInTheWriterForm(session));
  }
  void quit(TmuxSession& session) {
    session.keys("x");
    ASSERT_TRUE(session.waitForText(kVersionLine));
    session.keys("Down Down Down Down Down Enter");
    ASSERT_TRUE(session.waitForText("Press any key to return to DOS..."));
    session.keys("q");
  }
};

TEST_F(Door, AFormGoesIntoTheCallersOwnFolder) {
  TmuxSession session = door(door32("Nightowl"));
  fillWriterForm(session);
  quit(session);
  EXPECT_EQ(status(), "0");
  fs::path folder = dir / "inbox" / "Nightowl";
  EXPECT_EQ(readFile(folder / "writer.app"), readFile(fs::path(APPGEN_FIXTURES) / "writer.app"));
  EXPECT_EQ(readFile(folder / ".alias"), "Nightowl");
  struct stat st {};
  ASSERT_EQ(stat((dir / "inbox").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((folder / "writer.app").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string log = readFile(dir / "inbox" / "appgen.log");
  EXPECT_NE(log.find("node=3 mode=door io=stdio alias=\"Nightowl\" files=\"writer.app\" in"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("end=quit"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(dir / "kvr.dat"));
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the private folder stays behind";
}

// The alias's folder in `inbox`, with an application of each of `kinds`
// and a verdict standing on it, as the desk writes one (note and all).
void judgedFolder(const fs::path& inbox, const std::string& alias,
                  const std::vector<std::pair<std::string, std::string>>& verdicts) {
  fs::path folder = inbox / alias;
  fs::create_directories(folder);
  fs::permissions(inbox, fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(folder / ".alias", std::ios::binary) << alias;
  for (const auto& [file, state] : verdicts) {
    std::ofstream(folder / (file + ".app"), std::ios::binary) << "Handle: " << alias << "\r\n";
    struct stat st {};
    stat((folder / (file + ".app")).c_str(), &st);
    char version[64];
    std::snprintf(version, sizeof version, "size=%lld mtime=%lld.%09lld",
                  static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtime),
                  static_cast<long long>(st.st_mtim.tv_nsec));
    std::ofstream(folder / (file + ".review"), std::ios::binary)
        << "2026-12-24T10:00:00+01:00 " << state << " " << version
        << " by=\"staff\" note=\"a secret note\" account=\"door\"\n";
  }
}

// --tell-callers: a door caller hears, before the title, what became of
// what they sent: the kind, the day and the verdict, never the note.
TEST_F(Door, ADoorCallerIsToldOfTheVerdicts) {
  judgedFolder(dir / "inbox", "Nightowl", {{"writer", "held"}, {"artist", "accepted"}});
  TmuxSession session = door(door32("Nightowl"), "--tell-callers");
  ASSERT_TRUE(session.waitForText("Your Applications"));
  ASSERT_TRUE(session.waitForText("The staff have looked at what you sent:"));
  std::vector<std::string> rows = session.text();
  EXPECT_NE(rows[5].find("Artist"), std::string::npos) << rows[5];
  EXPECT_NE(rows[5].find("accepted"), std::string::npos) << rows[5];
  EXPECT_NE(rows[6].find("Writer"), std::string::npos) << rows[6];
  EXPECT_NE(rows[6].find("held"), std::string::npos) << rows[6];
  EXPECT_FALSE(session.waitForText("a secret note", 0.2)) << "never the staff's note";
  ASSERT_TRUE(session.waitForText("Press any key to continue..."));
  session.keys("x");
  ASSERT_TRUE(session.waitForText(kVersionLine));
  quit(session);
  EXPECT_EQ(status(), "0");
}

// Without --tell-callers the title is the first screen, byte for byte as for
// a caller who never sent anything; a telnet caller with the same handle is
// never told, the option being a door's alone.
TEST_F(Door, WithoutTheOptionOrByTelnetNothingIsTold) {
  auto firstScreen = [&](const fs::path& inbox) {
    fs::create_directories(dir / "node3");
    std::ofstream(dir / "node3" / "door32.sys", std::ios::binary) << door32("Nightowl");
    PtyOptions options;
    options.locale = "C";
    options.command = {APPGEN_BINARY, "--door", (dir / "node3" / "door32.sys").string(), "--inbox",
                       inbox.string()};
    PtyProgram p(dir, options);
    std::string got;
    EXPECT_TRUE(p.readUntil(
        [](std::string& sofar) { return sofar.find(kVersionLine) != std::string::npos; }, got, 10));
    return got + p.readUntilQuiet(300);
  };
  judgedFolder(dir / "judged", "Nightowl", {{"artist", "accepted"}});
  fs::create_directories(dir / "fresh");
  fs::permissions(dir / "fresh", fs::perms::owner_all, fs::perm_options::replace);
  std::string judged = firstScreen(dir / "judged"), fresh = firstScreen(dir / "fresh");
  EXPECT_GT(fresh.size(), 1000u);
  EXPECT_TRUE(judged == fresh) << "the first screen's bytes differ";
  EXPECT_EQ(judged.find("Your Applications"), std::string::npos);
  // By telnet: the option is refused, and the session starts at the title.
  testing::ShellRun refused =
      testing::runShell(quote(APPGEN_BINARY) + " --telnet --tell-callers 2>&1");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.out.find("--tell-callers go with --door"), std::string::npos) << refused.out;
}

// The older DOOR.SYS, told apart by its content, under the same file name.
TEST_F(Door, DoorSysWorksToo) {
  std::string text;
  for (int line = 1; line <= 52; ++line) {
    text += line == 1    ? "COM0:"
            : line == 4  ? "7"
            : line == 10 ? "Ann Example"
            : line == 14 ? "SECRET"
            : line == 19 ? "30"
            : line == 20 ? "GR"
            : line == 36 ? "Nightowl"
                         : "";
    text += "\r\n";
  }
  TmuxSession session = door(text);
  ASSERT_NO_FATAL_FAILURE(fillWriterForm(session));
  ASSERT_NO_FATAL_FAILURE(quit(session));
  EXPECT_EQ(status(), "0");
  EXPECT_EQ(readFile(dir / "inbox" / "Nightowl" / "writer.app"),
            readFile(fs::path(APPGEN_FIXTURES) / "writer.app"));
  std::string log = readFile(dir / "inbox" / "appgen.log");
  EXPECT_NE(log.find("node=7 mode=door io=stdio alias=\"Nightowl\""), std::string::npos) << log;
  EXPECT_EQ(log.find("SECRET"), std::string::npos) << "the caller's password in the log";
}

TEST_F(Door, AliasesThatLookAlikeNeverShareAFolder) {
  // A folder of that name made by someone else, and a link planted in the inbox.
  fs::create_directories(dir / "inbox" / "Night_owl");
  std::ofstream(dir / "inbox" / "Night_owl" / ".alias") << "Night?owl";
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "inbox" / "Night_owl-2");
  TmuxSession session = door(door32("Night/owl"));
  fillWriterForm(session);
  quit(session);
  EXPECT_EQ(status(), "0");
  EXPECT_FALSE(fs::exists(dir / "inbox" / "Night_owl" / "writer.app"));
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  EXPECT_EQ(readFile(dir / "inbox" / "Night_owl-3" / ".alias"), "Night/owl");
  EXPECT_TRUE(fs::exists(dir / "inbox" / "Night_owl-3" / "writer.app"));
}

TEST_F(Door, AHangUpMidFormLeavesNoFileAndIsLogged) {
  {
    TmuxSession session = door(door32("Nightowl"));
    ASSERT_TRUE(session.waitForText(kVersionLine));
    ASSERT_TRUE(answerTheFirstArtistQuestion(session));
  }  // the pane goes away: the caller has hung up
  // The log's line is written in one piece: whole once it ends.
  std::string log;
  for (int i = 0; i < 500 && (log.empty() || log.back() != '\n'); ++i) {
    usleep(10000);
    log = readFile(dir / "inbox" / "appgen.log");
  }
  EXPECT_NE(log.find("files=none end=hang-up"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(dir / "inbox" / "Nightowl"));
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

struct LimitCase {
  const char* name;
  int minutesLeft;
  const char* idle;                                // --idle
  bool typing;                                     // in the middle of a form when it runs out
  const char *warning, *ending, *status, *logged;  // no warning: nullptr
  bool keyEndsTheWait;  // a key while the line is held lets the caller go at once
};

// The minutes the BBS allows and the idle limit: a warning with a bell a
// minute before, then a line that says why, held for the caller to read (a
// key ends the wait), the unfinished form dropped, and a status of its own.
// (The test's minutes are 400 ms.)
TEST_F(Door, TimeLimitsWarnThenEnd) {
  const LimitCase cases[] = {
      {"idle at the menu", 45, "2", false, "Still there? In one minute you will be let go.",
       "You were idle too long. Goodbye.", "4", "end=idle", true},
      {"the minutes left, in a form", 3, "1440", true, "One minute of your time is left.",
       "Your time is up. Goodbye.", "3", "end=time-limit", false},
      {"no minutes left at all", 0, "1440", false, nullptr, "Your time is up. Goodbye.", "3",
       "end=time-limit", true},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    minuteMs = 400;
    TmuxSession session =
        door(door32("Nightowl", 1, c.minutesLeft), std::string("--idle ") + c.idle);
    if (c.minutesLeft > 0) {
      ASSERT_TRUE(session.waitForText(kVersionLine));
    }
    if (c.typing) {
      session.keys("Enter");
      ASSERT_TRUE(session.waitForText("KVR Artist Application"));
      for (int i = 0; i < 6; ++i) {  // some typing, then none
        session.literal("x");
        usleep(50000);
      }
    }
    if (c.warning != nullptr) {
      EXPECT_TRUE(session.waitForText(c.warning, 5)) << [&] {
        std::string all;
        for (const auto& row : session.text()) all += row + "\n";
        return all + readFile(dir / "stderr");
      }();
    }
    ASSERT_TRUE(session.waitForText(c.ending, 5));
    if (c.keyEndsTheWait) {
      usleep(1000000);
      EXPECT_FALSE(exitStatusNoted(dir)) << "the line was not left to be read";
      EXPECT_TRUE(session.waitForText(c.ending, 0)) << "the line went";
      session.keys("x");
    }
    EXPECT_EQ(status(), c.status);
    EXPECT_FALSE(fs::exists(dir / "inbox" / "Nightowl"));
    EXPECT_NE(readFile(dir / "inbox" / "appgen.log").find(c.logged), std::string::npos)
        << readFile(dir / "inbox" / "appgen.log");
  }
}

// The program that users build takes nothing from the tests' environment: a
// minute stays a minute.
TEST_F(Door, TheProgramTakesNoMinutesFromTheEnvironment) {
  fs::create_directories(dir / "node3");
  std::ofstream(dir / "node3" / "door32.sys", std::ios::binary) << door32("Nightowl", 1, 1);
  TmuxSession session(dir, "env -u COMSPEC LANG=C APPGEN_TEST_MINUTE_MS=1 " + quote(APPGEN_BINARY) +
                               " --door node3/door32.sys --inbox inbox --idle 1; " +
                               noteExitStatus(dir) + "; sleep 600");
  ASSERT_TRUE(session.waitForText(kVersionLine));
  usleep(1000000);
  EXPECT_FALSE(session.waitForText("Your time is up.", 0));
  EXPECT_FALSE(exitStatusNoted(dir)) << "the session ended at once";
}

// A hung interpreter does not stop the clocks: the limit ends it, as Ctrl-C
// would, and then the session, with the limit's line and status.
TEST_F(Door, AHungInterpreterDoesNotHoldTheNode) {
  fs::path hang = dir / "hang.sh";
  std::ofstream(hang) << "#!/bin/sh\ncase \"$2\" in 'type '*) exec sleep 607;; esac\n";
  fs::permissions(hang, fs::perms::owner_all);
  comspec = hang.string();
  minuteMs = 300;
  TmuxSession session = door(door32("Nightowl", 1, 1), "--idle 1");
  EXPECT_TRUE(session.waitForText("Your time is up. Goodbye.", 10)) << [&] {
    std::string all;
    for (const auto& row : session.text()) all += row + "\n";
    return all;
  }();
  EXPECT_EQ(status(), "3");
  EXPECT_EQ(run("pgrep -f 'slee[p] 607'"), "") << "the interpreter outlived the session";
  EXPECT_NE(readFile(dir / "inbox" / "appgen.log").find("end=time-limit"), std::string::npos);
}

// A key clears the idle warning; keys that come more often than half the
// limit never bring it back, however short the limit.
TEST_F(Door, TheIdleWarningIsOncePerIdleStretch) {
  const char* warning = "Still there? In 30 seconds you will be let go.";
  minuteMs = 1000;  // the warning half a "minute" after the last key
  TmuxSession session = door(door32("Nightowl"), "--idle 1");
  ASSERT_TRUE(session.waitForText(kVersionLine));
  for (int i = 0; i < 10; ++i) {
    session.keys("x");  // a key that the menu does nothing with
    usleep(100000);
    ASSERT_FALSE(session.waitForText(warning, 0)) << "a warning on key " << i;
  }
  ASSERT_TRUE(session.waitForText(warning, 5));
  session.keys("x");
  EXPECT_TRUE(session.waitFor(
      [&](const std::vector<std::string>& rows) {
        for (const auto& row : rows)
          if (row.find(warning) != std::string::npos) return false;
        return rows.size() > 19 && rows[18].find(kVersionLine) != std::string::npos;
      },
      5))
      << "the warning stayed after a key";
}

struct RefusalCase {
  const char* name;
  std::string drop;
  std::string extra;
  const char* status;
  const char* said;  // on the caller's screen, or in stderr
  bool onScreen;
  const char* log;     // the log the line goes to, under the test's folder
  const char* logged;  // what the line says
};

// A caller who cannot be served is told why on the screen, where the line is
// left to be read, or (before the connection is known) on standard error;
// nothing is written in the inbox; and the sysop's log has a line with the
// status and the reason.
TEST_F(Door, RefusalsAreClearLoggedAndWriteNothing) {
  const RefusalCase cases[] = {
      {"no ANSI", door32("Nightowl", 0), "", "0", "needs an ANSI terminal", true,
       "inbox/appgen.log", "io=stdio alias=\"Nightowl\" files=none end=no-ansi status=0"},
      {"a malformed drop file", "0\r\n0\r\n", "", "1", "DOOR32.SYS has 2 lines, not 11", false,
       "inbox/appgen.log",
       "node=0 mode=door io=stdio alias=\"\" files=none end=error status=1 why=\"node3/door32.sys: "
       "DOOR32.SYS has 2 lines, not 11\""},
      {"control bytes in the alias", door32("\x1b[2J"), "", "1", "holds binary data", false,
       "inbox/appgen.log", "end=error status=1 why=\"node3/door32.sys: line 7 holds binary"},
      {"no alias", door32(""), "", "1", "names no alias", false, "inbox/appgen.log",
       "end=error status=1"},
      {"an inbox that cannot be made", door32("Nightowl"), "--inbox nowhere/inbox --log door.log",
       "1", "Applications cannot be taken now", true, "door.log",
       "alias=\"Nightowl\" files=none end=error status=1 why=\"cannot open the inbox"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    TmuxSession session = door(c.drop, c.extra, true);
    if (c.onScreen) {
      EXPECT_TRUE(session.waitForText(c.said, 2));
      session.keys("x");  // no need to wait out the line
    }
    EXPECT_EQ(status(), c.status);
    if (!c.onScreen) {
      EXPECT_NE(readFile(dir / "stderr").find(c.said), std::string::npos)
          << readFile(dir / "stderr");
    }
    EXPECT_FALSE(fs::exists(dir / "inbox" / "Nightowl"));
    EXPECT_NE(readFile(dir / c.log).find(c.logged), std::string::npos) << readFile(dir / c.log);
  }
}

TEST_F(Door, AFullInboxTakesNoNewCaller) {
  fs::create_directories(dir / "inbox" / "someone");
  TmuxSession session = door(door32("Nightowl"), "--max-folders 1");
  EXPECT_TRUE(session.waitForText("Applications cannot be taken now", 2));
  EXPECT_EQ(status(), "0");
  EXPECT_FALSE(fs::exists(dir / "inbox" / "Nightowl"));
  EXPECT_NE(readFile(dir / "inbox" / "appgen.log").find("end=inbox-full status=0"),
            std::string::npos);
}

}  // namespace
}  // namespace appgen::e2e
