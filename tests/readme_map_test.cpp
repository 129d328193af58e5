// The README against the tree: its map has a line for every folder and file
// under src/ and tests/, and every line names something that exists; its
// quick start names what the set-up scripts install; and the promises in
// docs/reliability.md name only tests that exist.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace appgen {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = APPGEN_SOURCE_DIR;

// The first path in backquotes of each item under "### Map", up to the next heading.
std::vector<std::string> mapEntries() {
  std::istringstream readme(testing::readFile(kSource / "README.md"));
  std::vector<std::string> entries;
  bool inMap = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("### ", 0) == 0) inMap = line == "### Map";
    if (!inMap || line.rfind("- `", 0) != 0) continue;
    std::size_t end = line.find('`', 3);
    if (end != std::string::npos) entries.push_back(line.substr(3, end - 3));
  }
  return entries;
}

bool isGlob(const std::string& entry) {
  return entry.find_first_of("*?[") != std::string::npos;
}

// Whether `relative` (a folder ends in "/") has a line of its own, or a glob's.
bool mapped(const std::vector<std::string>& entries, const std::string& relative) {
  for (const std::string& entry : entries) {
    if (entry == relative) return true;
    if (isGlob(entry) && fnmatch(entry.c_str(), relative.c_str(), FNM_PATHNAME) == 0) return true;
  }
  return false;
}

TEST(ReadmeMap, EveryFolderAndFileUnderSrcAndTestsIsInIt) {
  std::vector<std::string> entries = mapEntries();
  ASSERT_FALSE(entries.empty()) << "no map in README.md";
  for (const char* top : {"src", "tests"}) {
    EXPECT_TRUE(mapped(entries, std::string(top) + "/")) << top << "/";
    for (const auto& item : fs::recursive_directory_iterator(kSource / top)) {
      std::string relative = fs::relative(item.path(), kSource).generic_string();
      if (item.is_directory()) relative += "/";
      EXPECT_TRUE(mapped(entries, relative)) << relative << " is not in the README's map";
    }
  }
}

TEST(ReadmeMap, EveryPathInItExists) {
  for (const std::string& entry : mapEntries()) {
    if (isGlob(entry)) continue;
    EXPECT_TRUE(fs::exists(kSource / entry)) << entry << " is in the map but not in the tree";
  }
}

// Every package that tools/run and tools/test install is named in the quick
// start, and the line to run as root installs no more than they need.
TEST(Readme, TheQuickStartNamesWhatTheScriptsInstall) {
  std::string readme = testing::readFile(kSource / "README.md");
  std::string quickStart = readme.substr(readme.find("## Quick start"));
  quickStart = quickStart.substr(0, quickStart.find("\n## ", 1));
  for (const char* script : {"tools/run", "tools/test"}) {
    std::istringstream text(testing::readFile(kSource / script));
    for (std::string line; std::getline(text, line);) {
      if (line.rfind("tools/install-packages ", 0) != 0) continue;
      std::istringstream words(line.substr(23));
      for (std::string package; words >> package;) {
        EXPECT_NE(quickStart.find("`" + package + "`"), std::string::npos)
            << script << " installs " << package << ", which the quick start does not name";
      }
    }
  }
  EXPECT_NE(testing::readFile(kSource / "tools" / "install-packages")
                .find("apt-get install --no-install-recommends"),
            std::string::npos);
}

// Every test as ctest names it, from the sources: "Suite.Name", and for a
// test of parameters "Suite.Name" as well (its instances add "/...").
std::set<std::string> testNames() {
  std::set<std::string> names;
  std::regex test(R"(\bTEST(?:_F|_P)?\(\s*(\w+),\s*(\w+)\))");
  for (const auto& item : fs::recursive_directory_iterator(kSource / "tests")) {
    if (item.path().extension() != ".cpp") continue;
    std::string text = testing::readFile(item.path());
    for (std::sregex_iterator it(text.begin(), text.end(), test), end; it != end; ++it) {
      names.insert((*it)[1].str() + "." + (*it)[2].str());
    }
  }
  return names;
}

TEST(Readme, ThePromisesNameOnlyTestsThatExist) {
  std::set<std::string> names = testNames();
  ASSERT_FALSE(names.empty());
  std::string promises = testing::readFile(kSource / "docs" / "reliability.md");
  // `Suite.Name`, `Prefix/Suite.Name/Instance` or `Suite.*` in backquotes.
  std::regex cited(R"(`(?:\w+/)?([A-Z]\w*)\.(\w+|\*)(?:/[\w*]+)?`)");
  int checked = 0;
  for (std::sregex_iterator it(promises.begin(), promises.end(), cited), end; it != end; ++it) {
    std::string suite = (*it)[1], name = (*it)[2];
    bool found = false;
    for (const std::string& test : names) {
      found = found || (name == "*" ? test.rfind(suite + ".", 0) == 0 : test == suite + "." + name);
    }
    EXPECT_TRUE(found) << (*it)[0] << " is cited in docs/reliability.md but is no test";
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace appgen
