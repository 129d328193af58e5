// The callers' folders: names that cannot escape the inbox, and owners that
// do not mix.
#include "door/inbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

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

TEST(Inbox, AnAliasOwnsItsFolderAndNoOneElsesIt) {
  testing::TempDir dir;
  Inbox inbox;
  std::string problem;
  ASSERT_TRUE(inbox.open((dir.path() / "in").string(), 3, problem)) << problem;
  struct stat st {};
  ASSERT_EQ(stat((dir.path() / "in").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(inbox.folderFor("Night/owl", false, problem)) << "made before a save";
  auto first = inbox.folderFor("Night/owl", true, problem);
  ASSERT_TRUE(first) << problem;
  EXPECT_EQ(*first, (dir.path() / "in" / "Night_owl").string() + "/");
  EXPECT_EQ(inbox.folderFor("Night/owl", true, problem), first)
      << "the same alias, the same folder";
  auto other = inbox.folderFor("Night?owl", true, problem);
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, (dir.path() / "in" / "Night_owl-2").string() + "/");
  // A telnet handle never takes over an alias's folder, nor the other way round.
  auto telnet = inbox.newFolderFor("Night/owl", problem);
  ASSERT_TRUE(telnet);
  EXPECT_EQ(*telnet, (dir.path() / "in" / "Night_owl-1").string() + "/");
  EXPECT_FALSE(inbox.folderFor("Night_owl", true, problem)) << "the inbox is full at 3";
  EXPECT_EQ(problem, "the inbox is full");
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
