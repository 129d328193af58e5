// The quoting of texts in the inbox's lines: what it writes cannot end or
// forge a line, and what it writes reads back as it was.
#include "inbox/quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace appgen {
namespace {

TEST(Quoting, WritesNothingThatCanForgeALine) {
  struct Case {
    std::string text, written;
  };
  // A line feed is written as \x0A, so "end=quit" cannot start a line of its own. The last text is
  // given its length because it begins with a zero byte.
  const Case cases[] = {
      {"Nightowl", "\"Nightowl\""},         {"", "\"\""},
      {"a\"b\\c", "\"a\\x22b\\x5Cc\""},     {"x\nend=quit", "\"x\\x0Aend=quit\""},
      {"\x1b[2J\x82", "\"\\x1B[2J\\x82\""}, {std::string("\0\x7F\xFF", 3), "\"\\x00\\x7F\\xFF\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quoteText(c.text), c.written);
    std::string_view line = c.written;
    std::string read;
    ASSERT_TRUE(takeQuotedText(line, read)) << c.written;
    EXPECT_EQ(read, c.text);
    // Reading moves the view past the closing quote, so nothing may be left over.
    EXPECT_TRUE(line.empty());
  }
}

TEST(Quoting, EveryByteReadsBackAndTheRestOfTheLineStays) {
  std::string all;
  // The counter is an int because a byte could never reach 256 and end the loop.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string line = quoteText(all) + " next=1";
  std::string_view rest = line;
  std::string read;
  ASSERT_TRUE(takeQuotedText(rest, read));
  EXPECT_EQ(read, all);
  EXPECT_EQ(rest, " next=1");
}

TEST(Quoting, WhatIsNotAQuotedValueIsRefusedAndLeftAsItWas) {
  // The sign and the space before the 1 are listed because number parsers such as strtol accept
  // them, while an escape needs exactly two hex digits.
  for (std::string_view bad : {"", "x\"\"", "\"open", "\"a\\x4\"", "\"a\\xG1\"", "\"a\\y41\"",
                               "\"a\\x+1\"", "\"a\\x 1\"", "\"trailing\\\""}) {
    std::string_view line = bad;
    std::string read = "kept";
    EXPECT_FALSE(takeQuotedText(line, read)) << bad;
    EXPECT_EQ(line, bad);
    EXPECT_EQ(read, "kept");
  }
}

}  // namespace
}  // namespace appgen
