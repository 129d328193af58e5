// The program's glyph table must match the reference table byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "console/model/cp437.h"

namespace appgen {
namespace {

// The reference table is kept in the repository, so that this runs in every
// clone; without it the test fails.
TEST(Cp437Table, MatchesReferenceFile) {
  const std::string path = std::string(APPGEN_FIXTURES) + "/cp437-unicode.tsv";
  std::ifstream file(path);
  ASSERT_TRUE(file) << "reference table not found at " << path;
  std::string line;
  int rows = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string byteHex, codePoint, glyph;
    std::getline(fields, byteHex, '\t');
    std::getline(fields, codePoint, '\t');
    std::getline(fields, glyph, '\t');
    int byte = std::stoi(byteHex, nullptr, 16);
    auto cp = static_cast<char32_t>(std::stoul(codePoint.substr(2), nullptr, 16));
    EXPECT_EQ(kCp437ToUnicode[static_cast<std::size_t>(byte)], cp) << "byte " << byteHex;
    // The glyph column is the UTF-8 the terminal is sent.
    std::string utf8;
    appendUtf8(utf8, cp);
    if (!glyph.empty()) {
      EXPECT_EQ(utf8, glyph) << "byte " << byteHex;
    }
    ++rows;
  }
  EXPECT_EQ(rows, 256);
}

}  // namespace
}  // namespace appgen
