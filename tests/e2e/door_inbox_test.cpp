// The inbox under attack and under races: sessions that come at the same
// instant, a folder renamed under a session, files planted in a caller's
// folder, an alias that names the log, and what killed sessions left. Each
// session is the real program as a door on a pseudo-terminal of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pty_program.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;

const char kCannotTakeThem[] = "Applications cannot be taken now.";
const char kOnAnotherNode[] = "You are already in the door on another node.";

class DoorInbox : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    fs::create_directories(dir / "tmp");
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);  // the doors' private folders go there
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    ScratchTest::TearDown();
  }

  // A door for `alias`, from a drop file of its own.
  std::unique_ptr<PtyProgram> door(const std::string& alias,
                                   const std::vector<std::string>& extra = {}) {
    std::string drop = "door-" + std::to_string(drops_++) + ".sys";
    std::ofstream(dir / drop, std::ios::binary)
        << "0\r\n-1\r\n38400\r\nTestBBS\r\n1\r\nAnn Example\r\n"
        << alias << "\r\n20\r\n45\r\n1\r\n"
        << drops_ << "\r\n";
    PtyOptions options;
    options.locale = "C";
    options.command = {APPGEN_BINARY, "--door", drop, "--inbox", "inbox"};
    options.command.insert(options.command.end(), extra.begin(), extra.end());
    return std::make_unique<PtyProgram>(dir, options);
  }

  // Waits for the title or a refusal's line; true for the title.
  static bool admitted(PtyProgram& program, std::string& seen) {
    program.readUntil(
        [](std::string& s) {
          return s.find(kVersionLine) != std::string::npos ||
                 s.find(kCannotTakeThem) != std::string::npos ||
                 s.find(kOnAnotherNode) != std::string::npos;
        },
        seen, 20);
    return seen.find(kVersionLine) != std::string::npos;
  }

  // From the title: the Writer form with one-letter answers, saved.
  static bool saveAForm(PtyProgram& program, const char* down = "\x1b[B") {
    program.send(std::string(down) + "\r");
    if (!program.readUntilText("Application", 10)) return false;
    for (int q = 0; q < 11; ++q) program.send("a\r");
    return program.readUntilText("Press any key to continue...", 10);
  }

  static int exitStatus(PtyProgram& program) {
    int status = program.waitForExit(20);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int callersFolders() const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir / "inbox")) {
      n += entry.is_directory() && entry.path().filename().string()[0] != '.';
    }
    return n;
  }

  std::string log() const { return readFile(dir / "inbox" / "appgen.log"); }

  int drops_ = 0;
};

// Ten callers at the same instant, with room for one more folder: one comes
// in and saves; every other hears at once that applications cannot be taken,
// before any form, and the cap holds.
TEST_F(DoorInbox, TheCapHoldsWhenCallersRace) {
  fs::create_directories(dir / "inbox");
  fs::permissions(dir / "inbox", fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory(dir / "inbox" / "first");
  fs::create_directory(dir / "inbox" / "second");
  std::vector<std::unique_ptr<PtyProgram>> callers;
  for (int i = 0; i < 10; ++i)
    callers.push_back(door("Racer" + std::to_string(i), {"--max-folders", "3"}));
  int in = 0;
  for (auto& caller : callers) {
    std::string seen;
    if (!admitted(*caller, seen)) {
      EXPECT_NE(seen.find(kCannotTakeThem), std::string::npos) << seen;
      caller->send("x");
      EXPECT_EQ(exitStatus(*caller), 0);
      continue;
    }
    ++in;
    EXPECT_TRUE(saveAForm(*caller)) << "the one let in could not save";
  }
  EXPECT_EQ(in, 1);
  EXPECT_EQ(callersFolders(), 3);
}

// Twenty sessions of one alias at once: one is in the door, every other is
// refused at its start; one folder, and no session believes it saved when it
// did not.
TEST_F(DoorInbox, OneAliasIsInTheDoorOnOneNodeAtATime) {
  std::vector<std::unique_ptr<PtyProgram>> callers;
  for (int i = 0; i < 20; ++i) callers.push_back(door("Twin"));
  std::vector<PtyProgram*> in;
  for (auto& caller : callers) {
    std::string seen;
    if (admitted(*caller, seen)) {
      in.push_back(caller.get());
    } else {
      EXPECT_NE(seen.find(kOnAnotherNode), std::string::npos) << seen;
      caller->send("x");
      EXPECT_EQ(exitStatus(*caller), 11);
    }
  }
  ASSERT_EQ(in.size(), 1u);
  EXPECT_TRUE(saveAForm(*in[0]));
  EXPECT_EQ(callersFolders(), 1);
  EXPECT_TRUE(fs::exists(dir / "inbox" / "Twin" / "writer.app"));
  EXPECT_NE(log().find("end=busy status=11"), std::string::npos) << log();
}

// A folder renamed under a session, with a link put in its place, does not
// take the session's next save out of the inbox.
TEST_F(DoorInbox, ASaveNeverFollowsTheFoldersPath) {
  fs::create_directories(dir / "elsewhere");
  auto caller = door("Nightowl");
  std::string seen;
  ASSERT_TRUE(admitted(*caller, seen));
  ASSERT_TRUE(saveAForm(*caller));
  fs::rename(dir / "inbox" / "Nightowl", dir / "inbox" / "moved");
  fs::create_directory_symlink(dir / "elsewhere", dir / "inbox" / "Nightowl");
  caller->send("x");
  ASSERT_TRUE(caller->readUntilText(kVersionLine, 10));
  ASSERT_TRUE(saveAForm(*caller, ""));  // the Artist form this time
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  EXPECT_TRUE(fs::exists(dir / "inbox" / "moved" / "artist.app"));
}

struct NotOwnCase {
  const char* name;
  const char* folder;  // made writable by others: the inbox, or the caller's folder
};

// An inbox, or a caller's folder, that others may write to is refused
// before the form, with a line to the caller, a log line and status 10.
TEST_F(DoorInbox, FoldersOthersMayWriteToAreRefused) {
  const NotOwnCase cases[] = {{"a shared inbox", "inbox"}, {"a shared folder", "inbox/Nightowl"}};
  for (const NotOwnCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    {
      auto first = door("Nightowl");
      std::string seen;
      ASSERT_TRUE(admitted(*first, seen));
      ASSERT_TRUE(saveAForm(*first));
    }
    fs::permissions(dir / c.folder, fs::perms::others_write, fs::perm_options::add);
    auto caller = door("Nightowl", {"--log", (dir / "door.log").string()});
    std::string seen;
    EXPECT_FALSE(admitted(*caller, seen));
    EXPECT_NE(seen.find(kCannotTakeThem), std::string::npos) << seen;
    caller->send("x");
    EXPECT_EQ(exitStatus(*caller), 10);
    EXPECT_NE(readFile(dir / "door.log").find("end=not-own status=10"), std::string::npos)
        << readFile(dir / "door.log");
  }
}

// The log says only what this session saved, quoted: never the names of
// files planted in the caller's folder, nor those of earlier sessions.
TEST_F(DoorInbox, TheLogListsOnlyWhatTheSessionSaved) {
  fs::create_directories(dir / "inbox" / "Nightowl");
  fs::permissions(dir / "inbox", fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(dir / "inbox" / "Nightowl", fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(dir / "inbox" / "Nightowl" / ".alias") << "Nightowl";
  std::ofstream(dir / "inbox" / "Nightowl" / "x\nend=forged\x1b[2J.app") << "planted";
  std::ofstream(dir / "inbox" / "Nightowl" / "old.app") << "an earlier one";
  auto caller = door("Nightowl");
  std::string seen;
  ASSERT_TRUE(admitted(*caller, seen));
  ASSERT_TRUE(saveAForm(*caller));
  caller->send("x");
  ASSERT_TRUE(caller->readUntilText(kVersionLine, 10));
  caller->send("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\r");
  ASSERT_TRUE(caller->readUntilText("Press any key to return to DOS...", 10));
  caller->send("q");
  EXPECT_EQ(exitStatus(*caller), 0);
  EXPECT_NE(log().find("files=\"writer.app\" in"), std::string::npos) << log();
  EXPECT_EQ(log().find("forged"), std::string::npos) << log();
  EXPECT_EQ(log().find("old.app"), std::string::npos) << log();
}

// An alias that names the log gets a folder of another name, and the log
// goes on.
TEST_F(DoorInbox, AnAliasCannotTakeTheLogsName) {
  auto caller = door("appgen.log");
  std::string seen;
  ASSERT_TRUE(admitted(*caller, seen));
  ASSERT_TRUE(saveAForm(*caller));
  EXPECT_TRUE(fs::exists(dir / "inbox" / "appgen.log-2" / "writer.app"));
  caller->closeMaster();  // the caller hangs up, and the session ends
  caller->waitForExit(20);
  EXPECT_TRUE(fs::is_regular_file(dir / "inbox" / "appgen.log"));
  EXPECT_NE(log().find("alias=\"appgen.log\""), std::string::npos) << log();
}

// What killed sessions left goes when the next one starts: a save's
// temporary file in the caller's folder, and a private folder nobody holds
// that has not changed for a while; a private folder still held stays, and
// so does a new one (a session's in the moment before its lock).
TEST_F(DoorInbox, WhatKilledSessionsLeftIsSwept) {
  fs::create_directories(dir / "inbox" / "Nightowl");
  fs::permissions(dir / "inbox", fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(dir / "inbox" / "Nightowl", fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(dir / "inbox" / "Nightowl" / ".alias") << "Nightowl";
  fs::path stale = dir / "inbox" / "Nightowl" / ".appgen-artist.app.a1B2c3.tmp";
  std::ofstream(stale) << "the answers of a killed session";
  fs::create_directories(dir / "tmp" / "appgen-private-Dead01");
  fs::create_directories(dir / "tmp" / "appgen-private-Alive1");
  fs::create_directories(dir / "tmp" / "appgen-private-Young1");
  auto aWhileAgo = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  fs::last_write_time(dir / "tmp" / "appgen-private-Dead01", aWhileAgo);
  fs::last_write_time(dir / "tmp" / "appgen-private-Alive1", aWhileAgo);
  int held = open((dir / "tmp" / "appgen-private-Alive1").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  auto caller = door("Nightowl");
  std::string seen;
  ASSERT_TRUE(admitted(*caller, seen));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(dir / "tmp" / "appgen-private-Dead01"));
  EXPECT_TRUE(fs::exists(dir / "tmp" / "appgen-private-Alive1"));
  EXPECT_TRUE(fs::exists(dir / "tmp" / "appgen-private-Young1"));
  close(held);
}

}  // namespace
}  // namespace appgen::e2e
