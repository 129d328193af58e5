// The staff's tools as the staff run them: the reviewer in tmux on the
// fixture inbox, the CSV export read back by Python's csv module, and a
// missing inbox never made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "e2e_support.h"
#include "exit_status.h"
#include "program_pane.h"
#include "support/shell.h"
#include "tmux_session.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;

class Desk : public ScratchTest {
 protected:
  // Builds a fresh inbox for each test, as the tests write verdicts into it. If the fixture
  // program fails, the ASSERT keeps the test's body from running.
  void SetUp() override {
    ScratchTest::SetUp();
    inbox = dir / "inbox";
    ASSERT_EQ(testing::runShell(quote(APPGEN_DESK_FIXTURE) + " " + quote(inbox.string())).status,
              0);
  }
  // Fixes the time zone and the locale, so the times and glyphs on the screen do not depend on the
  // machine. The arguments go in as they are, so several can be given in one string and a caller
  // must quote its own paths.
  std::string appgen(const std::string& args) const {
    return "env -u COMSPEC TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8 " + quote(APPGEN_BINARY) + " " + args;
  }
  fs::path inbox;
};

// Waits for the text instead of looking once, as the program draws in its own time. Rows count
// from 0 here: row 23 is the screen's 24th. The size is checked first because a capture may hold
// fewer rows.
bool rowHas(const TmuxSession& s, int row, const std::string& text) {
  return s.waitFor([&](const std::vector<std::string>& rows) {
    return rows.size() > static_cast<std::size_t>(row) &&
           rows[static_cast<std::size_t>(row)].find(text) != std::string::npos;
  });
}

TEST_F(Desk, AReviewFiltersOpensAcceptsAndDeclines) {
  // As sudo starts it for a staff member: who judged, and the account that wrote.
  TmuxSession s(dir, "SUDO_USER=nobody SUDO_UID=65534 " + appgen("--review inbox") + "; " +
                         noteExitStatus(dir) + "; sleep 60");
  ASSERT_TRUE(s.waitForText("KVR Application Desk"));
  ASSERT_TRUE(rowHas(s, 2, "New 5  Held 0  Accepted 0  Declined 0  Unreadable 4"));
  // The selection is the menu's highlight: bright cyan (SGR 96) on black.
  auto cells = s.cells();
  EXPECT_EQ(cells[5][3].fg, 14);
  EXPECT_EQ(cells[5][3].bg, 0);
  EXPECT_EQ(cells[6][3].bg, 6) << "the rows not picked are on cyan";

  s.keys("/");
  s.literal("zed");
  s.keys("Enter");
  ASSERT_TRUE(rowHas(s, 3, "Filter: zed"));
  ASSERT_TRUE(rowHas(s, 3, "1 of 1"));
  s.keys("Enter");
  ASSERT_TRUE(s.waitForText("KVR Coder Application"));
  ASSERT_TRUE(s.waitForText("Caller: Zed                  via telnet"));
  s.keys("a");
  ASSERT_TRUE(s.waitForText("Note for accepted, Zed via telnet, coder:"));
  s.literal("Welcome aboard, Zed");
  s.keys("Enter");
  ASSERT_TRUE(rowHas(s, 23, "Zed via telnet, coder.app: accepted"));
  s.keys("Escape");
  ASSERT_TRUE(rowHas(s, 2, "New 4  Held 0  Accepted 1  Declined 0"));

  s.keys("/ Enter Home Down");  // the filter cleared; Nightowl's writer.app
  ASSERT_TRUE(rowHas(s, 3, "2 of 9"));
  s.keys("d");
  ASSERT_TRUE(s.waitForText("Note for declined, Nightowl via door, writer:"));
  s.literal("No ANSI yet");
  s.keys("Enter");
  ASSERT_TRUE(rowHas(s, 2, "New 3  Held 0  Accepted 1  Declined 1  Unreadable 4"));
  ASSERT_TRUE(rowHas(s, 6, "declined   No ANSI yet"));
  s.keys("q");
  EXPECT_EQ(notedExitStatus(dir), "0");

  std::string accepted = readFile(inbox / "Zed-1" / "coder.review");
  EXPECT_NE(accepted.find(" accepted size="), std::string::npos) << accepted;
  const struct passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  EXPECT_NE(accepted.find(" by=\"nobody\" note=\"Welcome aboard, Zed\" account=\"" +
                          std::string(me->pw_name) + "\"\n"),
            std::string::npos)
      << accepted;
  EXPECT_NE(readFile(inbox / "Nightowl" / "writer.review").find(" declined "), std::string::npos);
  // What the staff exported sees the same.
  std::string json =
      testing::runShell(appgen("--export json --state declined " + quote(inbox.string()))).out;
  EXPECT_NE(json.find("\"note\": \"No ANSI yet\""), std::string::npos) << json;
  EXPECT_EQ(json.find("Zed"), std::string::npos) << "only the declined one";
}

// The on-verdict line in the inbox's log, once the runner has written it
// (whole: it appends a line in one write).
std::string onVerdictLine(const fs::path& log) {
  for (int i = 0; i < 500; ++i) {
    std::string text = readFile(log);
    std::size_t at = text.find(" on-verdict ");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      return text.substr(at, text.find('\n', at) - at);
    }
    usleep(20000);
  }
  return "";
}

// --on-verdict, with its options anywhere: after a verdict kept, the command
// is told which, on what, with the note as typed, in UTF-8; its output never
// reaches the desk's screen, and its line goes to the inbox's log.
TEST_F(Desk, AVerdictKeptRunsTheCommandToldOfIt) {
  fs::path told = dir / "told";
  std::string command =
      "/bin/sh -c 'echo LEAKED; echo LEAKED >&2; env | grep ^APPGEN_ | sort > \"$0.new\"; mv "
      "\"$0.new\" \"$0\"; echo done' " +
      quote(told.string());
  TmuxSession s(dir, appgen("--review --on-verdict " + quote(command) + " inbox") + "; sleep 60");
  ASSERT_TRUE(s.waitForText("KVR Application Desk"));
  s.keys("Down Down a");  // Zed's coder.app
  ASSERT_TRUE(s.waitForText("Note for accepted, Zed via telnet, coder:"));
  s.literal("Bienvenue, Zed: caf\u00e9 $HOME");
  s.keys("Enter");
  ASSERT_TRUE(rowHas(s, 23, "Zed via telnet, coder.app: accepted"));
  std::string line = onVerdictLine(inbox / "appgen.log");
  EXPECT_NE(line.find("on-verdict alias=\"Zed\" kind=\"coder\" verdict=accepted end=exit status=0"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("output=\"LEAKED\\x0ALEAKED\\x0Adone\""), std::string::npos) << line;
  std::string inboxPath = fs::canonical(inbox).string();
  EXPECT_EQ(readFile(told), "APPGEN_ALIAS=Zed\nAPPGEN_FILE=" + inboxPath +
                                "/Zed-1/coder.app\nAPPGEN_KIND=coder\nAPPGEN_NOTE=Bienvenue, Zed: "
                                "caf\u00e9 $HOME\nAPPGEN_VERDICT=accepted\n");
  EXPECT_FALSE(s.waitForText("LEAKED", 0.3)) << "the command's output on the desk's screen";
}

// The desk is live: a caller's save while it is open shows at once, and
// the highlight stays on the application it was on.
TEST_F(Desk, ASaveWhileTheDeskIsOpenShowsAtOnce) {
  TmuxSession s(dir, appgen("--review inbox") + "; sleep 60");
  ASSERT_TRUE(rowHas(s, 2, "New 5  Held 0"));
  ASSERT_NE(s.text()[5].find("Nightowl          door   artist"), std::string::npos);
  EXPECT_EQ(s.cells()[5][3].bg, 0) << "Nightowl's artist.app under the highlight";
  fs::create_directory(inbox / "Newbie");
  testing::writeFile(inbox / "Newbie" / ".alias", "Newbie");
  saveAsTheDoorDoes(inbox / "Newbie" / "coder.app", readFile(inbox / "Zed-1" / "coder.app"));
  ASSERT_TRUE(rowHas(s, 2, "New 6  Held 0")) << "the new caller's folder, read";
  ASSERT_TRUE(rowHas(s, 5, "Newbie            door   coder"));
  ASSERT_TRUE(rowHas(s, 6, "Nightowl          door   artist"));
  auto cells = s.cells();
  EXPECT_EQ(cells[6][3].bg, 0) << "the highlight stayed on Nightowl's artist.app";
  EXPECT_EQ(cells[5][3].bg, 6);
  ASSERT_TRUE(rowHas(s, 3, "2 of 10"));
  // R looks again at once, whatever tells.
  s.keys("r");
  ASSERT_TRUE(rowHas(s, 23, "Looked again."));
}

// A verdict is kept only on the file as shown: saved again while the staff
// read it, the desk shows the new answers; saved again while the note is
// typed, the verdict is not kept, and is asked for again.
TEST_F(Desk, AVerdictOnAFileSavedSinceIsAskedAgain) {
  TmuxSession s(dir, appgen("--review inbox") + "; sleep 60");
  ASSERT_TRUE(s.waitForText("KVR Application Desk"));
  s.keys("Down Enter");  // Nightowl's writer.app
  ASSERT_TRUE(s.waitForText("KVR Writer Application"));
  fs::path file = inbox / "Nightowl" / "writer.app";
  std::string text = readFile(file);
  text.replace(text.find("Ann Example"), 11, "Ann Changed");
  saveAsTheDoorDoes(file, text);
  ASSERT_TRUE(rowHas(s, 23, "Saved again just now: these are the new answers."));
  ASSERT_TRUE(s.waitForText("Ann Changed"));
  s.keys("d");
  ASSERT_TRUE(s.waitForText("Note for declined, Nightowl via door, writer:"));
  text.replace(text.find("Ann Changed"), 11, "Ann Again!!");
  saveAsTheDoorDoes(file, text);
  s.literal("not yet");
  s.keys("Enter");
  ASSERT_TRUE(rowHas(s, 23, "Not kept: saved again since shown; give yours again."));
  ASSERT_TRUE(s.waitForText("Ann Again!!"));
  EXPECT_FALSE(fs::exists(inbox / "Nightowl" / "writer.review"));
  s.keys("d");
  ASSERT_TRUE(s.waitForText("Note for declined, Nightowl via door, writer:"));
  s.literal("not yet");
  s.keys("Enter");
  ASSERT_TRUE(rowHas(s, 23, "Nightowl via door, writer.app: declined"));
  EXPECT_NE(readFile(inbox / "Nightowl" / "writer.review").find(" declined "), std::string::npos);
}

// Two desks at once: each sees the other's verdict as soon as it is kept,
// and one given over the other's since the screen was drawn is asked again,
// naming the other.
TEST_F(Desk, TwoDesksSeeEachOthersVerdicts) {
  TmuxSession one(dir,
                  "SUDO_USER=nobody SUDO_UID=65534 " + appgen("--review inbox") + "; sleep 60");
  TmuxSession two(dir, appgen("--review inbox") + "; sleep 60");
  ASSERT_TRUE(one.waitForText("KVR Application Desk"));
  ASSERT_TRUE(two.waitForText("KVR Application Desk"));
  two.keys("d");
  ASSERT_TRUE(two.waitForText("Note for declined, Nightowl via door, artist:"));
  one.keys("h");
  ASSERT_TRUE(one.waitForText("Note for held, Nightowl via door, artist:"));
  one.literal("ask about the BBS");
  one.keys("Enter");
  ASSERT_TRUE(rowHas(one, 23, "Nightowl via door, artist.app: held"));
  two.literal("no");
  two.keys("Enter");
  ASSERT_TRUE(rowHas(two, 23, "Not kept: held by nobody at "));
  EXPECT_TRUE(rowHas(two, 23, "since shown; give yours again."));
  ASSERT_TRUE(rowHas(two, 5, "held       ask about the"));
  two.keys("Enter");
  ASSERT_TRUE(rowHas(two, 23, "State: held by nobody at"));
  // The other way: the second desk's verdict shows on the first's list.
  two.keys("a");
  ASSERT_TRUE(two.waitForText("Note for accepted, Nightowl via door, artist:"));
  two.literal("ok");
  two.keys("Enter");
  ASSERT_TRUE(rowHas(two, 23, "Nightowl via door, artist.app: accepted"));
  ASSERT_TRUE(rowHas(one, 5, "accepted   ok"));
  ASSERT_TRUE(rowHas(one, 2, "New 4  Held 0  Accepted 1"));
}

// What staff read: an application's verdicts on a screen of their own (V),
// the filter finding text in notes, and the views stepped both ways, the
// unreadable files in a view of their own and in no state's.
TEST_F(Desk, VerdictsNotesAndViewsAsStaffReadThem) {
  TmuxSession s(dir, appgen("--review inbox") + "; sleep 60");
  ASSERT_TRUE(s.waitForText("KVR Application Desk"));
  s.keys("h");  // Nightowl's artist.app, the newest
  ASSERT_TRUE(s.waitForText("Note for held, Nightowl via door, artist:"));
  s.literal("ask about the BBS");
  s.keys("Enter");
  ASSERT_TRUE(rowHas(s, 23, "Nightowl via door, artist.app: held"));
  s.keys("a");
  ASSERT_TRUE(s.waitForText("Note for accepted, Nightowl via door, artist:"));
  s.literal("welcome");
  s.keys("Enter");
  ASSERT_TRUE(rowHas(s, 23, "Nightowl via door, artist.app: accepted"));

  s.keys("/");
  s.literal("about the");
  s.keys("Enter");
  ASSERT_TRUE(rowHas(s, 3, "1 of 1")) << "found by its earlier note";
  s.keys("Enter v");
  ASSERT_TRUE(s.waitForText("Verdicts on Nightowl via door, artist"));
  ASSERT_TRUE(s.waitForText("2 verdicts, oldest first"));
  std::vector<std::string> rows = s.text();
  EXPECT_NE(rows[4].find("held     by "), std::string::npos) << rows[4];
  EXPECT_NE(rows[5].find("ask about the BBS"), std::string::npos) << rows[5];
  EXPECT_NE(rows[7].find("accepted by "), std::string::npos) << rows[7];
  EXPECT_NE(rows[7].find("(stands)"), std::string::npos) << rows[7];
  EXPECT_NE(rows[8].find("welcome"), std::string::npos) << rows[8];
  s.keys("Escape");
  ASSERT_TRUE(s.waitForText("KVR Artist Application"));
  s.keys("Escape / Enter");
  ASSERT_TRUE(rowHas(s, 3, "1 of 9"));

  s.keys("Tab");  // new: no unreadable file among them
  ASSERT_TRUE(rowHas(s, 2, "Showing: new"));
  ASSERT_TRUE(rowHas(s, 3, "1 of 4"));
  s.keys("BTab BTab");  // back past all, to the unreadable ones alone
  ASSERT_TRUE(rowHas(s, 2, "Showing: unreadable"));
  ASSERT_TRUE(rowHas(s, 3, " of 4"));
  rows = s.text();
  for (int r = 5; r < 9; ++r) EXPECT_NE(rows[r].find("unreadable"), std::string::npos) << rows[r];
  s.keys("BTab");
  ASSERT_TRUE(rowHas(s, 2, "Showing: declined"));
  s.keys("Tab Tab");
  ASSERT_TRUE(rowHas(s, 2, "Showing: all"));
}

// Two staff at two terminals on one inbox, judging the same application in
// turns as fast as they type: every verdict is kept, whole.
TEST_F(Desk, TwoReviewersAtOnceLoseNoVerdict) {
  TmuxSession one(dir, appgen("--review inbox") + "; sleep 60");
  TmuxSession two(dir, appgen("--review inbox") + "; sleep 60");
  ASSERT_TRUE(one.waitForText("KVR Application Desk"));
  ASSERT_TRUE(two.waitForText("KVR Application Desk"));
  constexpr int kEach = 5;
  // A verdict typed while the other desk's was being kept was typed on what
  // is no longer there: that desk says so and asks again, and is answered.
  auto give = [](TmuxSession& s, const std::string& note) {
    s.keys("h");
    s.literal(note);
    s.keys("Enter");
  };
  auto isKept = [&](const std::string& note) {
    return readFile(inbox / "Nightowl" / "artist.review").find("note=\"" + note + "\"") !=
           std::string::npos;
  };
  for (int i = 0; i < kEach; ++i) {
    const std::pair<TmuxSession*, std::string> desks[] = {{&one, "one " + std::to_string(i)},
                                                          {&two, "two " + std::to_string(i)}};
    for (const auto& [s, note] : desks) give(*s, note);
    for (const auto& [s, note] : desks) {
      for (int tries = 0; !isKept(note); ++tries) {
        bool again = false;
        ASSERT_TRUE(s->waitFor([&](const std::vector<std::string>& rows) {
          again = rows.size() > 23 && rows[23].find("give yours again") != std::string::npos;
          return again || isKept(note);
        })) << note;
        if (!again || isKept(note)) break;
        ASSERT_LT(tries, 3) << note << ": asked again and again";
        give(*s, note);
        ASSERT_TRUE(s->waitFor([&](const std::vector<std::string>& rows) {
          return rows.size() > 23 && rows[23].find("give yours again") == std::string::npos;
        }));
      }
    }
  }
  // The last of each has reached the file once its screen says so.
  ASSERT_TRUE(one.waitFor([&](const std::vector<std::string>&) {
    return readFile(inbox / "Nightowl" / "artist.review").find("note=\"one 4\"") !=
           std::string::npos;
  }));
  ASSERT_TRUE(two.waitFor([&](const std::vector<std::string>&) {
    return readFile(inbox / "Nightowl" / "artist.review").find("note=\"two 4\"") !=
           std::string::npos;
  }));
  std::string kept = readFile(inbox / "Nightowl" / "artist.review");
  for (const char* who : {"one", "two"}) {
    std::size_t last = 0;
    for (int i = 0; i < kEach; ++i) {
      std::size_t at = kept.find("note=\"" + std::string(who) + " " + std::to_string(i) + "\"");
      ASSERT_NE(at, std::string::npos) << who << " " << i << "\n" << kept;
      EXPECT_GE(at, last) << "in order";
      last = at;
    }
  }
}

// A verdict that waits for a caller's folder another process holds: a
// shutdown signal ends the desk at once, the terminal given back, and no
// verdict is written, not even once the folder is free.
TEST_F(Desk, AVerdictWaitingForABusyFolderEndsOnASignal) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    pid_t holder = fork();
    if (holder == 0) {
      flock(open((inbox / "Nightowl").c_str(), O_RDONLY | O_DIRECTORY), LOCK_EX);
      pause();
      _exit(0);
    }
    ProgramPane pane(dir, {.arguments = "--review inbox"});
    ASSERT_TRUE(pane.waitForText("KVR Application Desk"));
    pane.keys("a");
    ASSERT_TRUE(pane.waitForText("Note for accepted, Nightowl via door, artist:"));
    pane.literal("Welcome");
    pane.keys("Enter");
    usleep(500000);  // waiting for the folder
    EXPECT_FALSE(pane.ended());
    kill(pane.programPid(), sig);
    EXPECT_EQ(pane.exitStatus(), std::to_string(128 + sig));
    pane.expectTerminalRestored();
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    usleep(200000);
    EXPECT_FALSE(fs::exists(inbox / "Nightowl" / "artist.review"));
  }
}

// At the small window's notice keys are dropped, not kept to act on a
// screen nobody saw; Q, Esc and Ctrl-C end the desk there too.
TEST_F(Desk, ASmallWindowDropsKeysAndCanBeLeft) {
  for (const char* leave : {"q", "Escape", "C-c"}) {
    SCOPED_TRACE(leave);
    fs::remove(dir / "status");
    TmuxSession s(dir, appgen("--review inbox") + "; " + noteExitStatus(dir) + "; sleep 60", 60,
                  20);
    ASSERT_TRUE(s.waitForText("This window is 60 x 20."));
    ASSERT_TRUE(s.waitForText("Application Generator needs 80 x 24."));
    s.keys("d");
    s.literal("typed blind");
    s.keys("Enter");
    usleep(300000);
    s.tmux("resize-window -t main -x 80 -y 25");
    ASSERT_TRUE(s.waitForText("KVR Application Desk"));
    ASSERT_TRUE(rowHas(s, 2, "New 5  Held 0  Accepted 0  Declined 0"));
    EXPECT_FALSE(s.waitForText("Note for", 0.5)) << "the keys typed at the notice did nothing";
    EXPECT_FALSE(fs::exists(inbox / "Nightowl" / "artist.review"));
    s.tmux("resize-window -t main -x 60 -y 20");
    ASSERT_TRUE(s.waitForText("This window is 60 x 20."));
    s.keys(leave);
    EXPECT_EQ(notedExitStatus(dir), "0");
  }
}

TEST_F(Desk, TheCsvExportReadsBackInPython) {
  fs::path expected = dir / "expected.tsv", csv = dir / "export.csv";
  ASSERT_EQ(
      testing::runShell(quote(APPGEN_DESK_FIXTURE) + " --expected > " + quote(expected.string()))
          .status,
      0);
  // A verdict that stands on Zed's coder.app, as the desk writes it, with
  // a reviewer and a note that a spreadsheet would take for formulas.
  struct stat st {};
  ASSERT_EQ(stat((inbox / "Zed-1" / "coder.app").c_str(), &st), 0);
#if defined(__APPLE__)
  long long nanoseconds = st.st_mtimespec.tv_nsec;
#else
  long long nanoseconds = st.st_mtim.tv_nsec;
#endif
  char version[64];
  std::snprintf(version, sizeof version, "size=%lld mtime=%lld.%09lld",
                static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtime),
                nanoseconds);
  testing::writeFile(inbox / "Zed-1" / "coder.review",
                     "2026-12-24T10:00:00+01:00 held " + std::string(version) +
                         " by=\"@staff\" note=\"-call back\" account=\"door\"\n");
  fs::path verdicts = dir / "verdicts.tsv";
  testing::writeFile(verdicts,
                     "Zed-1\tcoder.app\theld\t-call back\t@staff\t2026-12-24T10:00:00+01:00\n");
  ASSERT_EQ(testing::runShell(appgen("--export csv " + quote(inbox.string())) + " > " +
                              quote(csv.string()))
                .status,
            0);
  testing::ShellRun check = testing::runShell(
      "python3 " + quote(std::string(APPGEN_SOURCE_DIR) + "/tests/e2e/check_csv_export.py") + " " +
      quote(csv.string()) + " " + quote(expected.string()) + " " + quote(verdicts.string()));
  EXPECT_EQ(check.out, "ok\n");
  EXPECT_EQ(check.status, 0);
}

// A file saved under another group's --config: its section and questions
// differ. The desk and the export say once what it likely is.
TEST_F(Desk, AnotherGroupsFilesAreToldApartOnce) {
  std::string text = readFile(inbox / "Nightowl" / "writer.app");
  for (auto [from, to] : {std::pair{"Writer Information", "Poet Information  "},
                          std::pair{"Months Writing Anarchy", "Poems Written         "}}) {
    std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, std::string(from).size(), to);
  }
  fs::create_directory(inbox / "Poet");
  testing::writeFile(inbox / "Poet" / "writer.app", text);
  testing::writeFile(inbox / "Poet" / "poem.app", text);
  const std::string hint =
      "2 files look like another group's applications: give that group's --config";
  testing::ShellRun run =
      testing::runShell(appgen("--export json " + quote(inbox.string())) + " 2>&1 >/dev/null");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "appgen: " + hint + "\n");
  TmuxSession s(dir, appgen("--review inbox") + "; sleep 60");
  ASSERT_TRUE(rowHas(s, 23, hint));
}

// One desk over two boards: each row names its board, a verdict goes into
// the inbox its application came from and no other, and both exports name
// each record's board.
TEST_F(Desk, OneDeskOverTwoBoards) {
  fs::path bbs1 = dir / "bbs1", bbs2 = dir / "bbs2";
  fs::rename(inbox, bbs1);
  ASSERT_EQ(testing::runShell(quote(APPGEN_DESK_FIXTURE) + " " + quote(bbs2.string())).status, 0);
  // The second board's Nightowl saved later: the newest of all.
  std::string text = readFile(bbs2 / "Nightowl" / "artist.app");
  text.replace(text.find("Duluth, MN"), 10, "Ann Board 2");
  saveAsTheDoorDoes(bbs2 / "Nightowl" / "artist.app", text);
  TmuxSession s(dir, appgen("--review bbs1 bbs2") + "; sleep 60");
  ASSERT_TRUE(rowHas(s, 4, "Caller          Via    Board      Kind     Saved"));
  ASSERT_TRUE(rowHas(s, 5, "Nightowl        door   bbs2       artist"));
  ASSERT_TRUE(rowHas(s, 6, "Nightowl        door   bbs1       artist"));
  ASSERT_TRUE(rowHas(s, 2, "New 10  Held 0  Accepted 0  Declined 0  Unreadable 8"));
  s.keys("Enter");
  ASSERT_TRUE(s.waitForText("Board: bbs2"));
  ASSERT_TRUE(s.waitForText("Ann Board 2"));
  s.keys("a");
  ASSERT_TRUE(s.waitForText("Note for accepted, Nightowl via door, artist:"));
  s.literal("welcome");
  s.keys("Enter");
  ASSERT_TRUE(rowHas(s, 23, "Nightowl via door, artist.app: accepted"));
  EXPECT_TRUE(fs::exists(bbs2 / "Nightowl" / "artist.review"));
  EXPECT_FALSE(fs::exists(bbs1 / "Nightowl" / "artist.review"))
      << "written into its own board only";
  // Live over both: the first board's Nightowl saves again, and comes first.
  std::string again = readFile(bbs1 / "Nightowl" / "artist.app");
  again.replace(again.find("Duluth, MN"), 10, "Ann Board 1");
  saveAsTheDoorDoes(bbs1 / "Nightowl" / "artist.app", again);
  s.keys("Escape");
  ASSERT_TRUE(rowHas(s, 5, "Nightowl        door   bbs1       artist"));

  const std::string here = "cd " + quote(dir.string()) + " && ";
  std::string json = testing::runShell(here + appgen("--export json bbs1 bbs2")).out;
  EXPECT_NE(json.find("\"board\": \"bbs2\""), std::string::npos) << json.substr(0, 400);
  EXPECT_NE(json.find("\"board\": \"bbs1\""), std::string::npos);
  std::string csv = testing::runShell(here + appgen("--export csv --state accepted bbs1 bbs2")).out;
  EXPECT_TRUE(csv.substr(0, csv.find("\r\n")).ends_with(",reviewed,board")) << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << csv;
  EXPECT_NE(csv.find(",bbs2\r\n"), std::string::npos) << csv;
  testing::ShellRun twice = testing::runShell(here + appgen("--review bbs1 bbs1/") + " 2>&1");
  EXPECT_EQ(twice.status, 2);
  EXPECT_NE(twice.out.find("name them apart"), std::string::npos) << twice.out;
}

TEST_F(Desk, AMissingInboxIsAClearLineAndStatusTwo) {
  for (const char* mode : {"--review", "--export json", "--export csv"}) {
    testing::ShellRun run = testing::runShell(
        appgen(std::string(mode) + " " + quote((dir / "none").string())) + " 2>&1");
    // Standard error is joined to the output above, so the message can be looked for in run.out.
    // The mode is passed unquoted, which makes "--export json" two arguments.
    EXPECT_EQ(run.status, 2) << mode;
    EXPECT_NE(run.out.find("cannot open the inbox"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(dir / "none")) << mode;
  }
}

}  // namespace
}  // namespace appgen::e2e
