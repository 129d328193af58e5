// Scripts of bytes in, cells and cursor out, on the 25x80 display.
#include "console/model/ansi_display.h"

#include <gtest/gtest.h>

namespace appgen {
namespace {

struct Interpreted {
  Screen screen;
  AnsiDisplay display;
  explicit Interpreted(std::string_view bytes, int row = 1, int col = 1) {
    beginDisplayOutput(display, screen, row, col);
    feedDisplay(display, bytes);
  }
};

struct CursorCase {
  const char* name;
  std::string bytes;
  int row, col;
};

TEST(AnsiDisplay, CursorMovement) {
  const CursorCase cases[] = {
      {"CUP is 1-based", "\x1b[5;10H", 5, 10},
      {"CUP with 0 counts as 1", "\x1b[0;0H", 1, 1},
      {"CUP without parameters homes", "\x1b[9;9H\x1b[H", 1, 1},
      {"HVP", "\x1b[3;4f", 3, 4},
      {"CUP is clamped", "\x1b[99;200H", 25, 80},
      {"CUU stops at the top", "\x1b[3;3H\x1b[10A", 1, 3},
      {"CUD stops at the bottom", "\x1b[30B", 25, 1},
      {"CUF stops at the edge", "\x1b[5C\x1b[100C", 1, 80},
      {"CUB stops at the edge", "\x1b[1;10H\x1b[3D\x1b[50D", 1, 1},
      {"CUF without a parameter moves one", "\x1b[C", 1, 2},
      {"save and restore", "\x1b[4;7H\x1b[s\x1b[20;20H\x1b[u", 4, 7},
      {"CR", "abc\r", 1, 1},
      {"LF keeps the column", "abc\n", 2, 4},
      {"BS stops at column 1", "a\b\b\b", 1, 1},
      {"writing column 80 wraps at once", "\x1b[1;80HX", 2, 1},
      {"huge parameters are capped", "\x1b[99999999999;99999999999H", 25, 80},
      {"too many parameters are ignored", "\x1b[2;3;4;5;6;7;8;9;1;2;3;4;5;6;7;8;9;1;2H", 2, 3},
      {"malformed sequence dropped",
       "\x1b[5;\x80"
       "5Hx",
       1, 2},
  };
  for (const CursorCase& c : cases) {
    Interpreted run(c.bytes);
    EXPECT_EQ(run.display.row, c.row) << c.name;
    EXPECT_EQ(run.display.col, c.col) << c.name;
  }
}

struct SgrCase {
  const char* sgr;
  Attribute attr;
};

TEST(AnsiDisplay, SgrMapsToPcColours) {
  const SgrCase cases[] = {
      {"\x1b[0m", makeAttribute(7, 0)},
      {"\x1b[31m", makeAttribute(4, 0)},  // red is PC 4
      {"\x1b[34m", makeAttribute(1, 0)},  // blue is PC 1
      {"\x1b[33m", makeAttribute(6, 0)},  // yellow/brown is PC 6
      {"\x1b[1;36m", makeAttribute(11, 0)},
      {"\x1b[1;30;46m", makeAttribute(8, 3)},
      {"\x1b[0;1m", makeAttribute(15, 0)},
      {"\x1b[5;32m", makeAttribute(2, 0, true)},
      {"\x1b[34;47;7m", makeAttribute(7, 1)},     // reverse
      {"\x1b[36;41;8m", makeAttribute(4, 4)},     // concealed
      {"\x1b[1m\x1b[36m", makeAttribute(11, 0)},  // bright stays
      {"\x1b[m", makeAttribute(7, 0)},
      {"\x1b[1;4;38;2;1;2;3m", makeAttribute(15, 0)},  // unknown parameters skipped
  };
  for (const SgrCase& c : cases) {
    Interpreted run(std::string(c.sgr) + "x");
    EXPECT_EQ(run.screen.at(1, 1), (Cell{'x', c.attr})) << c.sgr;
  }
}

TEST(AnsiDisplay, EraseDisplayClearsInCurrentAttributeAndHomes) {
  for (std::string ed : {"\x1b[2J", "\x1b[J", "\x1b[0J", "\x1b[1J"}) {
    Interpreted run("abc\x1b[10;10H\x1b[46m" + ed);
    EXPECT_EQ(run.display.row, 1) << ed;
    EXPECT_EQ(run.display.col, 1) << ed;
    EXPECT_EQ(run.screen.at(1, 1), (Cell{' ', makeAttribute(7, 3)})) << ed;
    EXPECT_EQ(run.screen.at(25, 80), (Cell{' ', makeAttribute(7, 3)})) << ed;
  }
}

TEST(AnsiDisplay, EraseLineToItsEnd) {
  Interpreted run("abcdef\x1b[1;3H\x1b[44m\x1b[K");
  EXPECT_EQ(run.screen.at(1, 2).glyph, 'b');
  EXPECT_EQ(run.screen.at(1, 3), (Cell{' ', makeAttribute(7, 1)}));
  EXPECT_EQ(run.screen.at(1, 80), (Cell{' ', makeAttribute(7, 1)}));
  EXPECT_EQ(run.display.col, 3);
}

TEST(AnsiDisplay, WrapOnRow25Scrolls) {
  Interpreted run("top\x1b[25;80HX");
  EXPECT_EQ(run.screen.at(24, 80).glyph, 'X');
  EXPECT_EQ(run.screen.at(1, 1).glyph, ' ');  // "top" scrolled away
  EXPECT_EQ(run.display.row, 25);
  EXPECT_EQ(run.display.col, 1);
}

TEST(AnsiDisplay, OtherControlBytesAreGlyphs) {
  Interpreted run("\x01\t\x1a!");
  EXPECT_EQ(run.screen.at(1, 1).glyph, 0x01);
  EXPECT_EQ(run.screen.at(1, 2).glyph, '\t');
  EXPECT_EQ(run.screen.at(1, 3).glyph, ' ');  // output stopped at Ctrl-Z
  EXPECT_TRUE(run.display.stopped);
}

TEST(AnsiDisplay, BellIsCountedNotDrawn) {
  Interpreted run("a\a");
  EXPECT_EQ(run.display.bells, 1);
  EXPECT_EQ(run.display.col, 2);
}

TEST(AnsiDisplay, UnknownSequencesAreDroppedWhole) {
  Interpreted run("\x1b[?25l\x1b[>1;2c\x1b]0;title\x07\x1b[6n\x1b(B\x1bPq#\x1b\\\x1b[1:2mA");
  EXPECT_EQ(run.screen.at(1, 1).glyph, 'A');
  EXPECT_EQ(run.screen.at(1, 2).glyph, ' ');
}

TEST(AnsiDisplay, SequenceSplitAcrossFeedsStillApplies) {
  Screen screen;
  AnsiDisplay display;
  beginDisplayOutput(display, screen, 1, 1);
  feedDisplay(display, "\x1b[1");
  feedDisplay(display, "0;2");
  feedDisplay(display, "0H");
  EXPECT_EQ(display.row, 10);
  EXPECT_EQ(display.col, 20);
}

}  // namespace
}  // namespace appgen
