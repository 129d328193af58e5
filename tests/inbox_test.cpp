// The callers' folders: names that cannot escape the inbox, and owners that
// do not mix.
#include "door/inbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "inbox/layout.h"
#include "support/scratch_folder.h"

namespace appgen {
namespace {

namespace fs = std::filesystem;

TEST(Inbox, SafeFolderNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"Nightowl", "Nightowl"},
      {"Night Owl", "Night_Owl"},
      {"../../etc", "_._.._etc"},
      {"..", "_."},
      {".hidden", "_hidden"},
      {"a/b\\c", "a_b_c"},
      {std::string("x\0y", 3), "x_y"},
      {"\x1b[2J", "__2J"},
      {"", "caller"},
      {"////", "caller"},
      {"\x82t\x82", "_t_"},
      {std::string(100, 'a'), std::string(kMaxFolderName, 'a')},
  };
  for (const auto& [alias, name] : cases) {
    EXPECT_EQ(safeFolderName(alias), name) << ::testing::PrintToString(alias);
  }
}

// A session of `alias` (a telnet caller's when empty), let in and given its
// folder at its first save; the folder's path, or "" with the reason.
std::string firstSave(const fs::path& path, int cap, const std::string& alias,
                      const std::string& handle = "") {
  Inbox inbox;
  std::string problem;
  if (!inbox.open(path.string(), cap, problem)) return "";
  if (inbox.admit(alias, problem) != Inbox::Admission::Admitted) return "";
  auto folder =
      alias.empty() ? inbox.newFolderFor(handle, problem) : inbox.folderFor(alias, problem);
  return folder ? folder->path : "";
}

TEST(Inbox, AnAliasOwnsItsFolderAndNoOneElsesIt) {
  testing::TempDir dir;
  fs::path in = dir.path() / "in";
  std::string first = firstSave(in, 3, "Night/owl");
  EXPECT_EQ(first, (in / "Night_owl").string() + "/");
  struct stat st {};
  ASSERT_EQ(stat(in.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(firstSave(in, 3, "Night/owl"), first) << "the same alias, the same folder";
  EXPECT_EQ(firstSave(in, 3, "Night?owl"), (in / "Night_owl-2").string() + "/");
  // A telnet handle never takes over an alias's folder, nor the other way round.
  EXPECT_EQ(firstSave(in, 3, "", "Night/owl"), (in / "Night_owl-1").string() + "/");
  EXPECT_EQ(firstSave(in, 3, "Night_owl"), "") << "the inbox is full at 3";
  EXPECT_EQ(firstSave(in, 3, "Night/owl"), first) << "an alias with a folder needs no place";
}

// The cap counts the places of sessions still running, so that sessions that
// race cannot pass it; a session that saves nothing gives its place back.
TEST(Inbox, PlacesUnderTheCapAreHeldForTheSession) {
  testing::TempDir dir;
  fs::path in = dir.path() / "in";
  std::string problem;
  Inbox one, three;
  std::optional<Inbox> two(std::in_place);
  ASSERT_TRUE(one.open(in.string(), 2, problem)) << problem;
  ASSERT_TRUE(two->open(in.string(), 2, problem)) << problem;
  ASSERT_TRUE(three.open(in.string(), 2, problem)) << problem;
  EXPECT_EQ(one.admit("Ann", problem), Inbox::Admission::Admitted);
  EXPECT_EQ(two->admit("", problem), Inbox::Admission::Admitted);
  EXPECT_EQ(three.admit("Cy", problem), Inbox::Admission::Full);
  EXPECT_EQ(problem, "the inbox is full");
  {
    Inbox busy;
    ASSERT_TRUE(busy.open(in.string(), 2, problem));
    EXPECT_EQ(busy.admit("Ann", problem), Inbox::Admission::Busy) << "Ann is in already";
  }
  ASSERT_TRUE(one.folderFor("Ann", problem)) << problem;
  {
    Inbox later;  // a session that ends without saving
    ASSERT_TRUE(later.open(in.string(), 2, problem));
    EXPECT_EQ(later.admit("", problem), Inbox::Admission::Full);
  }
  two.reset();  // a session that ends without saving gives back its place
  Inbox four;
  ASSERT_TRUE(four.open(in.string(), 2, problem));
  EXPECT_EQ(four.admit("Dee", problem), Inbox::Admission::Admitted);
}

// The places are counted, not looked at one by one at every caller; a
// killed session's place, never given back, is found by its free lock once
// the count says the inbox is full.
TEST(Inbox, AKilledSessionsPlaceIsTakenBackWhenRoomRunsOut) {
  testing::TempDir dir;
  fs::path in = dir.path() / "in";
  pid_t killed = fork();
  if (killed == 0) {
    Inbox inbox;
    std::string problem;
    bool admitted = inbox.open(in.string(), 2, problem) &&
                    inbox.admit("", problem) == Inbox::Admission::Admitted;
    _exit(admitted ? 0 : 1);  // no destructor: the place is never given back
  }
  int status = -1;
  waitpid(killed, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string problem;
  Inbox one, two, three;
  ASSERT_TRUE(one.open(in.string(), 2, problem)) << problem;
  ASSERT_TRUE(two.open(in.string(), 2, problem)) << problem;
  ASSERT_TRUE(three.open(in.string(), 2, problem)) << problem;
  EXPECT_EQ(one.admit("", problem), Inbox::Admission::Admitted);
  EXPECT_EQ(two.admit("", problem), Inbox::Admission::Admitted) << "the killed one's place";
  EXPECT_EQ(three.admit("", problem), Inbox::Admission::Full);
}

// A telnet handle's folders are numbered on from the last one taken, with
// anything at a name (a file, a link) counting as taken; a gap a sysop made
// may be filled.
TEST(Inbox, AHandlesNextFolderFollowsTheLastOne) {
  testing::TempDir dir;
  fs::path in = dir.path() / "in";
  for (int n = 1; n <= 36; ++n) fs::create_directories(in / ("Ann-" + std::to_string(n)));
  std::ofstream(in / "Ann-37") << "not a folder";
  fs::create_symlink("/nowhere", in / "Ann-38");
  EXPECT_EQ(firstSave(in, 100, "", "Ann"), (in / "Ann-39").string() + "/");
  EXPECT_EQ(firstSave(in, 100, "", "Ann"), (in / "Ann-40").string() + "/");
  EXPECT_EQ(firstSave(in, 100, "", "Bea"), (in / "Bea-1").string() + "/");
  fs::remove(in / "Ann-1");
  EXPECT_EQ(firstSave(in, 100, "", "Ann"), (in / "Ann-1").string() + "/") << "the gap at 1";
  fs::remove(in / "Ann-20");
  std::string next = firstSave(in, 100, "", "Ann");
  EXPECT_TRUE(next == (in / "Ann-20").string() + "/" || next == (in / "Ann-41").string() + "/")
      << next;
}

// A caller's folder never takes a name the program keeps in the inbox.
TEST(Inbox, ReservedNamesGoToTheNextNumber) {
  testing::TempDir dir;
  std::string problem;
  Inbox inbox;
  ASSERT_TRUE(inbox.open((dir.path() / "in").string(), 10, problem));
  inbox.reserveName("appgen.log");
  ASSERT_EQ(inbox.admit("appgen.log", problem), Inbox::Admission::Admitted);
  auto folder = inbox.folderFor("appgen.log", problem);
  ASSERT_TRUE(folder) << problem;
  EXPECT_EQ(folder->path, (dir.path() / "in" / "appgen.log-2").string() + "/");
}

// An inbox or a caller's folder that others may write to is not taken.
TEST(Inbox, OnlyTheProgramsOwnFoldersAreUsed) {
  testing::TempDir dir;
  fs::path in = dir.path() / "in";
  EXPECT_NE(firstSave(in, 10, "Ann"), "");
  fs::permissions(in / "Ann", fs::perms::others_write, fs::perm_options::add);
  Inbox inbox;
  std::string problem;
  ASSERT_TRUE(inbox.open(in.string(), 10, problem));
  EXPECT_EQ(inbox.admit("Ann", problem), Inbox::Admission::NotOwn);
  fs::permissions(in, fs::perms::group_write, fs::perm_options::add);
  Inbox shared;
  EXPECT_FALSE(shared.open(in.string(), 10, problem));
  EXPECT_TRUE(shared.notOwn());
  EXPECT_NE(problem.find("not this user's own"), std::string::npos) << problem;
  EXPECT_FALSE(isOwnFolder(geteuid() + 1, 0700));
  EXPECT_TRUE(isOwnFolder(geteuid(), 0755));
}

TEST(Inbox, AnInboxThatIsALinkIsRefused) {
  testing::TempDir dir;
  fs::create_directory(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "in");
  Inbox inbox;
  std::string problem;
  EXPECT_FALSE(inbox.open((dir.path() / "in").string(), 10, problem));
  EXPECT_NE(problem.find("cannot open the inbox"), std::string::npos);
}

}  // namespace
}  // namespace appgen
