// The one table of exit statuses, as --help, the manual page and the README
// give it: the same statuses with the same causes, in the same order.
#include "app/exit_status.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "support/scratch_folder.h"

namespace appgen {
namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::pair<int, std::string>>;

// Gives the table as plain pairs in its own order, so that comparing two lists also fails on a
// missing, extra or reordered row.
Rows theTable() {
  Rows rows;
  for (const ExitStatusRow& row : exitStatuses()) rows.emplace_back(row.status, row.cause);
  return rows;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ExitStatus, HelpGivesTheTable) {
  Rows rows;
  std::regex row("^ +([0-9]+)  (.+)$");
  std::string help = helpText();
  // Without the heading, find gives npos and substr throws, so the test fails here. The section
  // runs to the end of the help, so a numbered line in this form further down would count as a row
  // too.
  std::string section = help.substr(help.find("Exit status:\n"));
  for (const std::string& line : linesOf(section)) {
    std::smatch m;
    if (std::regex_match(line, m, row)) rows.emplace_back(std::stoi(m[1]), m[2]);
    EXPECT_LE(line.size(), 80u) << line;
  }
  EXPECT_EQ(rows, theTable());
  EXPECT_NE(section.find(kSignalNote), std::string::npos);
}

TEST(ExitStatus, TheManualPageGivesTheTable) {
  std::vector<std::string> lines =
      linesOf(testing::readFile(fs::path(APPGEN_SOURCE_DIR) / "docs" / "appgen.1"));
  Rows rows;
  bool inSection = false;
  std::string note;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Each .SH line opens or closes the section, so rows under other headings are skipped.
    if (lines[i].rfind(".SH", 0) == 0) inSection = lines[i] == ".SH EXIT STATUS";
    if (!inSection) continue;
    // A row is three lines: .TP, then .B with the status, then the cause. The bound on i + 2 keeps
    // both reads inside the page.
    if (lines[i] == ".TP" && i + 2 < lines.size() && lines[i + 1].rfind(".B ", 0) == 0) {
      rows.emplace_back(std::stoi(lines[i + 1].substr(3)), lines[i + 2]);
    }
    if (lines[i] == kSignalNote) note = lines[i];
  }
  EXPECT_EQ(rows, theTable());
  EXPECT_EQ(note, kSignalNote);
}

TEST(ExitStatus, TheReadmeGivesTheTable) {
  std::string readme = testing::readFile(fs::path(APPGEN_SOURCE_DIR) / "README.md");
  Rows rows;
  std::regex row("^\\| ([0-9]+) \\| (.+) \\|$");
  for (std::string line : linesOf(readme)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    // Markdown escapes * and | in a cell, so \| is turned back into | before the cause is compared
    // with the table.
    std::string cause = std::regex_replace(std::string(m[2]), std::regex("\\\\([*|])"), "$1");
    rows.emplace_back(std::stoi(m[1]), cause);
  }
  EXPECT_EQ(rows, theTable());
  EXPECT_NE(readme.find(kSignalNote), std::string::npos);
}

}  // namespace
}  // namespace appgen
