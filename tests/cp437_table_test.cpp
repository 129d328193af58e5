// The program's glyph table must match the reference table byte for byte;
// and the one UTF-8 decoder reads exactly what UTF-8 allows.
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

TEST(Utf8, OneSequenceReadStrictly) {
  using Kind = Utf8Sequence::Kind;
  struct Case {
    std::string bytes;
    Kind kind;
    char32_t cp;
    std::size_t length;
  };
  const Case cases[] = {
      {"A", Kind::CodePoint, U'A', 1},
      {"\xC3\xA4x", Kind::CodePoint, U'\u00E4', 2},
      {"\xE2\x96\x91", Kind::CodePoint, U'\u2591', 3},
      {"\xF0\x9F\x98\x80", Kind::CodePoint, U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF", Kind::CodePoint, U'\U0010FFFF', 4},
      {"\xE2\x96", Kind::Incomplete, 0, 2},
      {"\xF0", Kind::Incomplete, 0, 1},
      {"\x80", Kind::Invalid, 0, 1},              // a continuation byte alone
      {"\xC0\x80", Kind::Invalid, 0, 1},          // an overlong lead
      {"\xE0\x80\x80", Kind::Invalid, 0, 1},      // overlong
      {"\xED\xA0\x80", Kind::Invalid, 0, 1},      // a surrogate
      {"\xF4\x90\x80\x80", Kind::Invalid, 0, 1},  // past U+10FFFF
      {"\xE2\x96x", Kind::Invalid, 0, 2},         // cut short by another character
      {"\xF8\x88\x80\x80\x80", Kind::Invalid, 0, 1},
  };
  for (const Case& c : cases) {
    Utf8Sequence sequence = decodeUtf8(c.bytes);
    EXPECT_EQ(sequence.kind, c.kind) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(sequence.length, c.length) << ::testing::PrintToString(c.bytes);
    if (c.kind == Kind::CodePoint) {
      EXPECT_EQ(sequence.cp, c.cp) << ::testing::PrintToString(c.bytes);
      std::string again;
      appendUtf8(again, sequence.cp);
      EXPECT_EQ(again, c.bytes.substr(0, c.length));
    }
  }
}

}  // namespace
}  // namespace appgen
