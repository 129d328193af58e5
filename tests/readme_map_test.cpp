// The README's map against the tree: every folder and file under src/ and
// tests/ has its line, and every line names something that exists.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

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

}  // namespace
}  // namespace appgen
