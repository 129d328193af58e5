/*
 * Checks where text lands on the console's screen of 25 rows and 80 columns, and where the cursor
 * and colours stand afterwards. The tests work on the one shared console that console() returns:
 * they place the cursor, print, then read the cells or the cursor back. That state outlives a
 * test, so it is reset before each one, and again between the rows of a table.
 */
#include <gtest/gtest.h>

#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "support/screen_text.h"
#include "support/scripted_host.h"

namespace appgen {
namespace {

using testing::rowText;
using testing::trimmedRow;

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override { resetConsole(nullptr); }
};

struct PrintCase {
  const char* name;
  int row, col;
  std::string text;
  bool lineEnd;
  // A wantCol of 81 means that column 80 was just filled and the cursor waits there, not yet on
  // the next row.
  int wantRow, wantCol;
};

TEST_F(PrintTest, CursorAfterPrint) {
  // With 80 columns, "abc" at column 78 fills 78 to 80, while at 79 it has only two left and moves
  // to row 6. The 85 characters from column 1 put 80 on row 5 and 5 on row 6, leaving the cursor
  // in column 6.
  const PrintCase cases[] = {
      {"fits", 5, 10, "abc", false, 5, 13},
      {"line end", 5, 10, "abc", true, 6, 1},
      {"ends in column 80 waits beyond the row", 5, 78, "abc", false, 5, 81},
      {"ends in column 80 then one row on", 5, 78, "abc", true, 6, 1},
      {"does not fit: starts on the next row", 5, 79, "abc", false, 6, 4},
      {"from column 1 a long text wraps", 5, 1, std::string(85, 'x'), false, 6, 6},
      {"empty text with a line end", 5, 81, "", true, 6, 1},
      {"line end on row 24 scrolls", 24, 1, "z", true, 24, 1},
      {"line end on row 25 scrolls rows 1-24", 25, 1, "z", true, 24, 1},
  };
  for (const PrintCase& c : cases) {
    resetConsole(nullptr);
    // Set directly, because moveCursor refuses column 81, where one of the cases starts.
    console().row = c.row;
    console().col = c.col;
    print(c.text, c.lineEnd);
    EXPECT_EQ(console().row, c.wantRow) << c.name;
    EXPECT_EQ(console().col, c.wantCol) << c.name;
  }
}

TEST_F(PrintTest, TextThatDoesNotFitMovesWhole) {
  moveCursor(3, 79);
  print("abc", false);
  EXPECT_EQ(rowText(3, 79, 80), "  ");
  EXPECT_EQ(rowText(4, 1, 3), "abc");
}

TEST_F(PrintTest, ScrollingKeepsRow25) {
  moveCursor(1, 1);
  print("top", false);
  moveCursor(24, 1);
  print("row24", false);
  moveCursor(25, 1);
  printLine("status");
  // The line end on row 25 moves rows 1 to 24 up by one, so "row24" is found on row 23.
  EXPECT_EQ(trimmedRow(25), "status");  // row 25 never scrolls
  EXPECT_EQ(trimmedRow(23), "row24");
  EXPECT_EQ(trimmedRow(24), "");
  EXPECT_EQ(console().row, 24);
}

TEST_F(PrintTest, ScrolledInRowTakesCurrentColours) {
  setColour(11, 3);
  moveCursor(24, 1);
  printLine("");
  EXPECT_EQ(console().screen.at(24, 40).attr, makeAttribute(11, 3));
}

TEST_F(PrintTest, TabToFillsBlanksInCurrentColours) {
  setColour(15, 3);
  moveCursor(2, 1);
  print("|", false);
  tabTo(80);
  EXPECT_EQ(console().col, 80);
  // Stops at 79: tabTo(80) fills the blanks before column 80 and leaves the cursor on it.
  for (int col = 2; col < 80; ++col) {
    EXPECT_EQ(console().screen.at(2, col), (Cell{' ', makeAttribute(15, 3)})) << col;
  }
  tabTo(10);  // behind the cursor: on the next row
  EXPECT_EQ(console().row, 3);
  EXPECT_EQ(console().col, 10);
}

TEST_F(PrintTest, SetColourRanges) {
  // 20 is 16 + 4, blinking colour 4, and 9 is 8 + 1, shown as background 1.
  setColour(20, 9);  // blink, and a background 8-15 shown as 0-7
  EXPECT_EQ(console().attr, makeAttribute(4, 1, true));
  for (auto [fg, bg, border] : {std::tuple{32, 0, -1}, {-1, 0, -1}, {0, 16, -1}, {0, 0, 16}}) {
    try {
      setColour(fg, bg, border);
      // Reached only if nothing was thrown. The try block is used in place of EXPECT_THROW so that
      // the error's code can be checked too.
      ADD_FAILURE() << fg << " " << bg << " " << border;
    } catch (const ProgramError& e) {
      EXPECT_EQ(e.code, ErrorCode::IllegalFunctionCall);
    }
  }
}

TEST_F(PrintTest, MoveCursorRanges) {
  for (auto [row, col] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
    EXPECT_THROW(moveCursor(row, col), ProgramError) << row << "," << col;
  }
  moveCursor(25, 80);
  EXPECT_EQ(console().row, 25);
}

TEST_F(PrintTest, ClearScreenUsesCurrentColoursAndHomes) {
  setColour(11, 3);
  moveCursor(10, 10);
  clearScreen();
  EXPECT_EQ(console().row, 1);
  EXPECT_EQ(console().col, 1);
  // The far corner shows that clearing covers row 25, which scrolling leaves alone.
  EXPECT_EQ(console().screen.at(25, 80), (Cell{' ', makeAttribute(11, 3)}));
}

TEST_F(PrintTest, EscapeBytesArePrintedAsGlyphs) {
  moveCursor(1, 1);
  print("\x1b[2J", false);
  EXPECT_EQ(rowText(1, 1, 4), "\x1b[2J");
}

}  // namespace
}  // namespace appgen
