// Golden screens: the console's 80x25 cells compared with a file in
// tests/fixtures/screens/, and any difference printed row by row. The file
// holds each row's glyphs as UTF-8, then each row's colours as two hex
// digits a cell (background with blink, foreground: "30" is black on cyan).
// APPGEN_UPDATE_GOLDEN=1 writes the files anew instead; look at the diff.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/model/cp437.h"
#include "console/runtime/console.h"

namespace appgen::testing {

inline std::vector<std::string> screenLines(const Screen& screen) {
  std::vector<std::string> lines;
  char number[8];
  for (int row = 1; row <= kRows; ++row) {
    std::snprintf(number, sizeof number, "%02d |", row);
    std::string line = number;
    for (int col = 1; col <= kColumns; ++col)
      appendUtf8(line, kCp437ToUnicode[screen.at(row, col).glyph]);
    lines.push_back(line + "|");
  }
  for (int row = 1; row <= kRows; ++row) {
    std::snprintf(number, sizeof number, "%02d  ", row);
    std::string line = number;
    for (int col = 1; col <= kColumns; ++col) {
      // Background (8 added for blink), then foreground.
      Attribute attr = screen.at(row, col).attr;
      char hex[3];
      std::snprintf(hex, sizeof hex, "%X%X", attr >> 4, attr & 0x0F);
      line += hex;
    }
    lines.push_back(line);
  }
  return lines;
}

inline void expectScreenMatches(const std::string& name, const Screen& screen = console().screen) {
  std::filesystem::path file =
      std::filesystem::path(APPGEN_FIXTURES) / "screens" / (name + ".screen");
  std::vector<std::string> got = screenLines(screen);
  const char* update = std::getenv("APPGEN_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    for (const std::string& line : got) out << line << "\n";
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "no golden screen " << file << " (APPGEN_UPDATE_GOLDEN=1 makes it)";
  std::vector<std::string> want;
  for (std::string line; std::getline(in, line);) want.push_back(line);
  ASSERT_EQ(want.size(), got.size()) << file;
  std::ostringstream differences;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (want[i] == got[i]) continue;
    differences << (i < kRows ? "glyphs" : "colours") << ", row " << (i % kRows) + 1 << ":\n  want "
                << want[i] << "\n  got  " << got[i] << "\n";
  }
  EXPECT_TRUE(differences.str().empty()) << name << " differs from " << file << "\n"
                                         << differences.str();
}

}  // namespace appgen::testing
