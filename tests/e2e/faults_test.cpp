// Faults, each on a pseudo-terminal: signals, crashes, lost terminals, failing
// disks and hostile input. The terminal must come back as it was, and no
// application may be lost or take in a stray byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "e2e_support.h"
#include "program_pane.h"
#include "pty_program.h"
#include "tmux_session.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;

class Faults : public ::testing::Test {
 protected:
  ScratchFolder dirFolder_{"appgen-faults-XXXXXX", ScratchFolder::Access::Anyone};
  ScratchFolder bookFolder_{"appgen-book-XXXXXX", ScratchFolder::Access::Anyone};
  const fs::path& dir = dirFolder_.path();    // where the program runs
  const fs::path& book = bookFolder_.path();  // the test's own files: interpreter scripts, notes
};

// Caught: signals without a handler (USR1, ALRM, XCPU, the real-time ones...)
// killed the program with the terminal raw, the cursor hidden and autowrap off.
// Each must restore the terminal, then end the program by that signal, which
// the shell reports as 128 plus its number.
TEST_F(Faults, TerminalIsRestoredAfterEachSignal) {
  std::vector<int> signals = {SIGTERM, SIGHUP,  SIGQUIT, SIGINT,  SIGSEGV,  SIGUSR1,
                              SIGUSR2, SIGALRM, SIGPROF, SIGXCPU, SIGVTALRM};
#if defined(__linux__)
  for (int sig : {SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX})
    signals.push_back(sig);
#endif
  for (int sig : signals) {
    SCOPED_TRACE(sig);
    ProgramPane session(dir);
    ASSERT_TRUE(session.waitForText(kVersionLine));
    pid_t pid = session.programPid();
    ASSERT_NE(pid, 0);
    kill(pid, sig);
    EXPECT_EQ(session.exitStatus(), std::to_string(128 + sig));
    session.expectTerminalRestored();
    EXPECT_TRUE(session.waitForText(kVersionLine, 1)) << "the last screen stays";
  }
}

#if defined(__linux__)
// Caught: the stop handler raised SIGTSTP while it was still blocked, so the
// signal came back to the re-armed handler for ever, at 100% CPU.
TEST_F(Faults, StopHandlerStopsInsteadOfSpinning) {
  PtyProgram program(dir, {.jobControl = true});
  ASSERT_TRUE(program.readUntilText(kVersionLine, 10));
  program.readUntilQuiet(100);
  pid_t pid = program.programPid();
  EXPECT_EQ(program.modes().c_lflag & ECHO, 0u) << "raw mode while running";
  kill(pid, SIGTSTP);
  for (int i = 0; i < 200 && processState(pid) != 'T'; ++i) usleep(10000);
  ASSERT_EQ(processState(pid), 'T') << "not stopped";
  // Stopped: the terminal has its modes back, the cursor shows and autowrap is on.
  EXPECT_NE(program.modes().c_lflag & ECHO, 0u);
  EXPECT_NE(program.modes().c_lflag & ICANON, 0u);
  std::string restore = program.readUntilQuiet(100);
  EXPECT_NE(restore.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(restore.find("\x1b[?7h"), std::string::npos);
  kill(pid, SIGCONT);
  // Continued: raw mode again, and the whole screen repainted.
  EXPECT_TRUE(program.readUntilText(kVersionLine, 10)) << "no repaint after SIGCONT";
  EXPECT_EQ(program.modes().c_lflag & ECHO, 0u);
  program.send("\x1b[B");
  EXPECT_TRUE(program.readUntilText("Writer", 10));
}

TEST_F(Faults, StopInAnOrphanedProcessGroupNeitherSpinsNorLosesTheScreen) {
  // A pane's program is in an orphaned process group, where the kernel
  // discards SIGTSTP: the program gives the terminal back, goes on at once,
  // and repaints.
  ProgramPane session(dir);
  ASSERT_TRUE(session.waitForText(kVersionLine));
  pid_t pid = session.programPid();
  ASSERT_NE(pid, 0);
  kill(pid, SIGTSTP);
  usleep(300000);
  EXPECT_NE(processState(pid), 'R') << "spinning";
  std::string tty = session.tmux("display -p -t main '#{pane_tty}'");
  tty.pop_back();
  run("clear > " + tty);  // someone else used the screen
  kill(pid, SIGCONT);
  ASSERT_TRUE(session.waitForText(kVersionLine)) << "no repaint after SIGCONT";
  session.keys("Down Down Down Down Down Enter");
  EXPECT_TRUE(session.waitForText("Press any key to return to DOS..."));
  session.keys("q");
  EXPECT_EQ(session.exitStatus(), "0");
  session.expectTerminalRestored();
}
#endif

// Caught: with the window too small the program waits for a larger one, and
// with the key queue full it stopped reading but polled for the Escape
// delay's long-past deadline, at 100% CPU.
TEST_F(Faults, FullKeyQueueInASmallWindowSleeps) {
  PtyProgram program(dir, {.rows = 20, .cols = 60});
  ASSERT_TRUE(program.readUntilText("Application Generator needs 80 x 24.", 10));
  std::string out;
  std::string keys = std::string(5000, 'a') + "\x1b[1;";  // and an unfinished sequence
  std::size_t sent = 0;
  while (sent < keys.size()) sent += program.sendSome(keys.substr(sent), out);
  usleep(200000);
  EXPECT_LE(runningSamples(program.pid()), 3) << "spinning";
  program.resize(25, 80);
  ASSERT_TRUE(program.readUntilText(kVersionLine, 10));
  program.send("\x1b[B");  // the letters were dropped by the menu; Down still works
  EXPECT_TRUE(program.readUntilText("Writer", 10));
}

// Caught: a terminal that stopped reading (a stalled link) kept the program
// in write() for ever, deaf to every shutdown signal.
TEST_F(Faults, ShutdownSignalsEndTheProgramWhileTheTerminalIsNotReading) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(sig);
    PtyProgram program(dir, {.jobControl = true});
    ASSERT_TRUE(program.readUntilText(kVersionLine, 10));
    program.readUntilQuiet(100);
    // Every resize repaints the whole screen; nobody reads it.
    for (int i = 0; i < 60; ++i) {
      program.resize(i % 2 ? 25 : 26, 80);
      usleep(5000);
    }
    usleep(100000);
    ASSERT_GE(program.unread(), 4000) << "the terminal never filled up";
    kill(program.programPid(), sig);
    int status = program.waitForExit(20);
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << "125: the terminal was left non-blocking";
  }
}

// Writes an interpreter script into the book and gives its path. It is
// called as "SCRIPT /C type kvr.dat" and "SCRIPT /C del kvr.dat".
std::string writeInterpreter(const fs::path& book, const std::string& body) {
  fs::path script = book / "interp.sh";
  std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  return script.string();
}

// What a well-behaved interpreter does with our two command lines.
const std::string kTypeAndDel =
    "case \"$2\" in 'type '*) cat \"${2#type }\";; 'del '*) rm -f \"${2#del }\";; esac";

long lineCount(const fs::path& path) {
  std::string text = readFile(path);
  return std::count(text.begin(), text.end(), '\n');
}

bool processGone(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    char state = processState(pid);
    if (state == '?' || state == 'Z') return true;
    usleep(10000);
  }
  return false;
}

struct LossCase {
  const char* name;
  std::string keys;     // typed to reach the screen
  std::string waitFor;  // what the screen shows then
  bool hungInterpreter = false;
  bool readOnlyArtist = false;  // so that the save fails into the fatal stop's key wait
  int status = 57;              // "Device I/O error", unless an error was already being reported
};

// The terminal goes away at every screen: the program ends promptly, by the
// hang-up signal or the "Device I/O error" stop, and leaves no kvr.dat.
TEST_F(Faults, TerminalGoingAwayAtEveryScreen) {
  std::string answers;
  for (int i = 0; i < 11; ++i) answers += "x\r";
  const LossCase cases[] = {
      {"menu", "", ""},
      {"form", "\r", "KVR Artist Application"},
      {"after the form", "\r" + answers, "Press any key to continue..."},
      {"board list", "\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\r", "Press any key to return to DOS..."},
      {"fatal stop", "\r" + answers, "Hit any key to return to system", false, true, 75},
      {"hung interpreter", "", "", true},
  };
  for (const LossCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.readOnlyArtist) {
      std::ofstream(dir / "artist.app") << "old";
      fs::permissions(dir / "artist.app", fs::perms::owner_read);
    }
    PtyOptions options;
    if (c.hungInterpreter) {
      options.comspec =
          writeInterpreter(book, "echo started > \"$(dirname \"$0\")/log\"; exec sleep 600");
    }
    PtyProgram program(dir, options);
    if (c.hungInterpreter) {
      for (int t = 0; t < 1000 && !fs::exists(book / "log"); ++t) usleep(10000);
      program.readUntilQuiet(100);
    } else {
      ASSERT_TRUE(program.readUntilText(kVersionLine, 10));
      if (!c.keys.empty()) {
        program.send(c.keys);
        ASSERT_TRUE(program.readUntilText(c.waitFor, 10));
      }
    }
    program.closeMaster();
    int status = program.waitForExit(10);
    ASSERT_NE(status, -1) << "still running after the terminal went away";
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == c.status))
        << status;
    EXPECT_FALSE(fs::exists(dir / "kvr.dat"));
  }
}

struct DiskCase {
  const char* name;
  std::string wrapper;  // in front of the program
  std::function<void(const fs::path&)> prepare;
  std::string answers;  // typed into the Artist form, or "" when it fails at the title
  std::string report;
  std::string status;
};

// After a fatal stop's last key the screen stays as it is, nothing scrolls,
// and the terminal's cursor is where the program's is: on the line below
// "Hit any key to return to system".
TEST_F(Faults, TheEndOfAFatalStopKeepsTheScreenAndTheCursor) {
  std::ofstream(dir / "artist.app") << "an earlier application";
  fs::permissions(dir / "artist.app", fs::perms::owner_read);
  ProgramPane session(dir);
  ASSERT_TRUE(session.waitForText(kVersionLine));
  session.keys("Enter");
  ASSERT_TRUE(session.waitForText("KVR Artist Application"));
  for (int i = 0; i < 11; ++i) session.keys("x Enter");
  ASSERT_TRUE(session.waitForText("Hit any key to return to system"));
  std::vector<std::string> before = session.text();
  std::size_t hitRow = 0;
  while (hitRow < before.size() && before[hitRow].find("Hit any key") == std::string::npos)
    ++hitRow;
  session.keys("x");
  EXPECT_EQ(session.exitStatus(), "75");
  EXPECT_EQ(session.text(), before) << "the screen moved at the end";
  EXPECT_EQ(session.tmux("display -p -t main '#{cursor_y} #{cursor_x}'"),
            std::to_string(std::min<std::size_t>(hitRow + 1, 24)) + " 0\n");
  session.expectTerminalRestored();
}

// A close of kvr.dat that fails (EIO) stops the program with its report,
// and the file the program wrote goes with it, as on every other way out.
TEST_F(Faults, ALogoWhoseCloseFailsIsRemovedAllTheSame) {
  PaneOptions options;
  options.wrapper = std::string("env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=") +
                    quote(APPGEN_CLOSE_FAILS);
  ProgramPane session(dir, options);
  ASSERT_TRUE(session.waitForText("Device I/O error in module KVR      at address 0A3F:0236"));
  session.keys("x");
  EXPECT_EQ(session.exitStatus(), "57");
  EXPECT_FALSE(fs::exists(dir / "kvr.dat")) << "the logo's file stayed behind";
}

TEST_F(Faults, FailingSavesKeepTheOldFileAndReportExactly) {
  std::string longAnswers, shortAnswers;
  for (int i = 0; i < 11; ++i) {
    longAnswers += std::string(255, 'z') + "\r";
    shortAnswers += "x\r";
  }
  const auto readOnlyDirectory = fs::perms::owner_read | fs::perms::owner_exec |
                                 fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;
  const DiskCase cases[] = {
      // The logo (under 2,000 bytes) still fits; the long application does not.
      {"full disk", "prlimit --fsize=3000", [](const fs::path&) {}, longAnswers,
       "Disk full in module KVR      at address 0A3F:0204", "61"},
      {"read-only file", "",
       [](const fs::path& d) { fs::permissions(d / "artist.app", fs::perms::owner_read); },
       shortAnswers, "Path/File access error in module KVR      at address 0A3F:01C2", "75"},
      {"directory of that name", "",
       [](const fs::path& d) {
         fs::remove(d / "artist.app");
         fs::create_directory(d / "artist.app");
       },
       shortAnswers, "Path/File access error in module KVR      at address 0A3F:01C2", "75"},
      // As an unprivileged user, since root passes every permission check.
      {"unwritable directory",
       geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "",
       [&](const fs::path& d) { fs::permissions(d, readOnlyDirectory); }, "",
       "Permission denied in module KVR      at address 0A3F:01C2", "70"},
  };
  for (const DiskCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::ofstream(dir / "artist.app") << "an earlier application";
    c.prepare(dir);
    std::string binary = APPGEN_BINARY;
    if (c.wrapper.rfind("setpriv", 0) == 0) {
      // The build tree may be out of the other user's reach: run a copy.
      binary = (book / "appgen").string();
      fs::copy_file(APPGEN_BINARY, binary);
      fs::permissions(binary, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    ProgramPane session(dir, {.wrapper = c.wrapper, .binary = binary});
    if (!c.answers.empty()) {
      ASSERT_TRUE(session.waitForText(kVersionLine));
      session.keys("Enter");
      ASSERT_TRUE(session.waitForText("KVR Artist Application"));
      session.literal(c.answers);
    }
    ASSERT_TRUE(session.waitForText("Hit any key to return to system"));
    EXPECT_TRUE(session.waitForText(c.report, 0.1));
    EXPECT_FALSE(session.waitForText("Press any key to continue...", 0.1))
        << "no saved-file prompt";
    session.keys("Space");
    EXPECT_EQ(session.exitStatus(), c.status);
    session.expectTerminalRestored();
    if (fs::is_regular_file(dir / "artist.app")) {
      EXPECT_EQ(readFile(dir / "artist.app"), "an earlier application");
    }
    int others = 0;
    for (auto& entry : fs::directory_iterator(dir))
      others += entry.path().filename() != "artist.app";
    EXPECT_EQ(others, 0) << "a temporary file was left behind";
  }
}

struct InterpreterCase {
  const char* name;
  std::string body;     // the script; empty: `comspec` names something that is no script
  std::string comspec;  // relative to the book, when there is no body
  int breaks;           // Ctrl-C presses needed: one per hung command
  std::string report;   // the fatal report, or "" when the menu comes
  bool logoFileStays;   // the interpreter's del did nothing, and that is not ours to mend
};

// Caught: a hung interpreter left the keyboard dead and the program waiting
// for ever; one that wrote without end made it deaf to signals; one that
// left a child on its output made it wait for the child; one that changed the
// terminal left it in line mode; and kvr.dat stayed when the program ended at
// the title.
TEST_F(Faults, InterpretersOfEveryKind) {
  const std::string started = "echo started >> \"$(dirname \"$0\")/log\"; ";
  const InterpreterCase cases[] = {
      {"missing", "", "no-such-interpreter", 0,
       "Illegal function call in module KVR      at address 0A3F:0290", false},
      {"not executable", "", "plain-file", 0,
       "Illegal function call in module KVR      at address 0A3F:0290", false},
      {"a directory", "", "a-directory", 0,
       "Illegal function call in module KVR      at address 0A3F:0290", false},
      {"exits at once", "exit 0", "", 0, "", true},
      {"hangs", started + "exec sleep 600", "", 2, "", false},
      {"writes without end", started + "exec yes KVR", "", 2, "", false},
      {"leaves a background child",
       kTypeAndDel + "; sleep 600 & echo $! >> \"$(dirname \"$0\")/children\"", "", 0, "", false},
      {"changes the terminal",
       "trap '' TTOU; stty sane < /dev/tty; printf '\\033[?1000h\\033[?1049h' > /dev/tty; " +
           kTypeAndDel,
       "", 0, "", false},
  };
  for (const InterpreterCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::string comspec;
    if (!c.body.empty()) {
      comspec = writeInterpreter(book, c.body);
    } else {
      comspec = (book / c.comspec).string();
      std::ofstream(book / "plain-file") << "#!/bin/sh\n";
      fs::create_directory(book / "a-directory");
    }
    ProgramPane session(dir, {.comspec = comspec});
    for (int i = 1; i <= c.breaks; ++i) {
      // The interpreter hangs: the keyboard still works, and Ctrl-C ends it.
      for (int t = 0; t < 1000 && lineCount(book / "log") < i; ++t) usleep(10000);
      if (c.body.find("yes") != std::string::npos) {
        EXPECT_TRUE(session.waitForText("KVR")) << "its output is shown as it comes";
      }
      session.keys("C-c");
    }
    if (!c.report.empty()) {
      ASSERT_TRUE(session.waitForText("Hit any key to return to system"));
      EXPECT_TRUE(session.waitForText(c.report, 0.1));
      session.keys("Space");
      EXPECT_EQ(session.exitStatus(), "5");
    } else {
      ASSERT_TRUE(session.waitForText(kVersionLine));
      if (!c.logoFileStays) {
        EXPECT_FALSE(fs::exists(dir / "kvr.dat")) << "before Quit";
      }
      session.keys("Down");
      EXPECT_TRUE(session.waitFor([](const std::vector<std::string>& rows) {
        return rows.size() > 8 && rows[8].find("Writer") != std::string::npos;
      }));
      for (int i = 0; i < 4; ++i) session.keys("Down");
      session.keys("Enter");
      ASSERT_TRUE(session.waitForText("Press any key to return to DOS..."));
      for (const auto& row : session.text()) EXPECT_EQ(row.find("^["), std::string::npos) << row;
      session.keys("q");
      EXPECT_EQ(session.exitStatus(), "0");
    }
    session.expectTerminalRestored();
    EXPECT_EQ(fs::exists(dir / "kvr.dat"), c.logoFileStays);
    std::ifstream children(book / "children");
    for (pid_t child; children >> child;) EXPECT_TRUE(processGone(child)) << "child " << child;
  }
}

struct CommandSignalCase {
  const char* name;
  std::string body;
  int signal;  // 0: the terminal goes away
};

// Signals and a lost terminal while the interpreter hangs or writes without
// end: the program ends promptly, the terminal comes back, and neither
// kvr.dat nor the interpreter is left.
TEST_F(Faults, SignalsWhileTheInterpreterRuns) {
  const std::string started =
      "echo started >> \"$(dirname \"$0\")/log\"; echo $$ >> \"$(dirname \"$0\")/children\"; ";
  const CommandSignalCase cases[] = {
      {"TERM, hung", started + "exec sleep 600", SIGTERM},
      {"HUP, hung", started + "exec sleep 600", SIGHUP},
      {"INT, hung", started + "exec sleep 600", SIGINT},
      {"TERM, writing", started + "exec yes KVR", SIGTERM},
      {"INT, writing", started + "exec yes KVR", SIGINT},
      {"HUP, writing", started + "exec yes KVR", SIGHUP},
  };
  for (const CommandSignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ProgramPane session(dir, {.comspec = writeInterpreter(book, c.body)});
    for (int t = 0; t < 1000 && !fs::exists(book / "log"); ++t) usleep(10000);
    usleep(100000);
    pid_t pid = session.programPid();
    ASSERT_NE(pid, 0);
    kill(pid, c.signal);
    EXPECT_EQ(session.exitStatus(), std::to_string(128 + c.signal));
    session.expectTerminalRestored();
    EXPECT_FALSE(fs::exists(dir / "kvr.dat"));
    std::ifstream children(book / "children");
    for (pid_t child; children >> child;)
      EXPECT_TRUE(processGone(child)) << "interpreter " << child;
  }
}

// What a save killed by SIGKILL leaves (personal answers in a temporary
// file) is gone after the next start's first frame; nothing else is touched.
TEST_F(Faults, TheNextStartRemovesWhatKilledSavesLeft) {
  std::ofstream(dir / ".appgen-coder.app.Xy12Ab.tmp") << "Handle                  : someone";
  std::ofstream(dir / ".coder.app.Xy12Ab") << "not ours";
  PtyProgram program(dir);
  ASSERT_TRUE(program.readUntilText(kVersionLine, 10));
  for (int t = 0; t < 500 && fs::exists(dir / ".appgen-coder.app.Xy12Ab.tmp"); ++t) usleep(10000);
  EXPECT_FALSE(fs::exists(dir / ".appgen-coder.app.Xy12Ab.tmp"));
  EXPECT_TRUE(fs::exists(dir / ".coder.app.Xy12Ab"));
}

TEST_F(Faults, SymbolicLinksAreNeverWrittenThrough) {
  std::ofstream(dir / "logo-target") << "keep";
  std::ofstream(dir / "writer-target") << "keep too";
  fs::create_symlink(dir / "logo-target", dir / "kvr.dat");
  fs::create_symlink(dir / "writer-target", dir / "writer.app");
  ProgramPane session(dir);
  ASSERT_TRUE(session.waitForText(kVersionLine));
  session.keys("Down Enter");
  ASSERT_TRUE(session.waitForText("KVR Writer Application"));
  for (int i = 0; i < 11; ++i) session.keys("w Enter");
  ASSERT_TRUE(session.waitForText("Press any key to continue..."));
  session.keys("x");
  ASSERT_TRUE(session.waitForText(kVersionLine));
  EXPECT_EQ(readFile(dir / "logo-target"), "keep");
  EXPECT_EQ(readFile(dir / "writer-target"), "keep too");
  EXPECT_FALSE(fs::is_symlink(dir / "writer.app"));
  EXPECT_NE(readFile(dir / "writer.app").find("Handle                  : w\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace appgen::e2e
