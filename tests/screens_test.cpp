/*
 * Draws the application's screens on an in-memory console and reads glyphs, colours and cursor
 * back cell by cell. Console tests first call resetConsole, themselves or through the fixture's
 * SetUp, so nothing drawn earlier reaches them, and keys come from a script queued on the host.
 * The logo is checked apart from the console: its bytes go through a parser into a recording
 * handler, or are scanned as text. Title tests run in the fixture's scratch directory, where the
 * relative name kvr.dat is created, planted or looked for.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/menu.h"
#include "app/program.h"
#include "console/model/ansi_display.h"
#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "screens/frame.h"
#include "screens/site.h"
#include "screens/title.h"
#include "support/console_fixture.h"
#include "support/golden_screen.h"
#include "support/sample_data.h"
#include "support/scratch_folder.h"
#include "support/screen_text.h"
#include "support/scripted_host.h"

namespace appgen {
namespace {

namespace fs = std::filesystem;
using testing::attrAt;
using testing::readFile;
using testing::rowText;
using testing::ScriptedHost;
using testing::TempDir;
using testing::trimmedRow;
using testing::writeFile;

TEST(FormFrame, CellsColoursAndCursor) {
  ScriptedHost host;
  resetConsole(&host);
  setColour(11, 3);  // as the menu highlight leaves them
  drawFormFrame();
  const Attribute white = makeAttribute(15, 3), light = makeAttribute(11, 3),
                  dot = makeAttribute(0, 3);
  EXPECT_EQ(rowText(1), "\xDA" + std::string(78, '\xC4') + "\xBF");
  EXPECT_EQ(rowText(22), "\xC0" + std::string(78, '\xC4') + "\xD9");
  // The light falls from the upper left: top row and left side are white (15), bottom row and
  // right side light cyan (11). Corners go with their row, so this loop takes all 80 columns and
  // the next one starts at row 2.
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(attrAt(1, col), white);
    EXPECT_EQ(attrAt(22, col), light);
  }
  for (int row = 2; row <= 21; ++row) {
    EXPECT_EQ(console().screen.at(row, 1), (Cell{0xB3, white})) << row;
    EXPECT_EQ(console().screen.at(row, 80), (Cell{0xB3, light})) << row;
    EXPECT_EQ(backgroundOf(attrAt(row, 40)), 3);
  }
  // The right-hand dots stand in column 78, not 79, so they are one column further from their
  // border than the left ones. The first pair names its type because the list's element type is
  // deduced from it.
  for (auto [row, col] : {std::pair{2, 2}, {21, 2}, {2, 78}, {21, 78}}) {
    EXPECT_EQ(console().screen.at(row, col), (Cell{0xF9, dot})) << row << "," << col;
  }
  EXPECT_EQ(console().screen.at(1, 2).glyph, 0xC4);  // the dots stand inside, not on the border
  for (int row = 23; row <= 25; ++row) {
    EXPECT_EQ(trimmedRow(row), "");
    EXPECT_EQ(backgroundOf(attrAt(row, 1)), 3) << "rows 23-25 are cyan";
  }
  // After drawing, the cursor is home and the colour is cyan on black, although the cells keep
  // their cyan background; the colour set before the call must not survive.
  EXPECT_EQ(console().row, 1);
  EXPECT_EQ(console().col, 1);
  EXPECT_EQ(console().attr, makeAttribute(3, 0));
}

// The logo as the display draws it.
struct LogoCheck : AnsiHandler {
  // Distinct cells that received a glyph, blanks included. Cells skipped by a cursor-right
  // sequence are absent, since those arrive through csiDispatch.
  std::set<std::pair<int, int>> drawn;
  AnsiDisplay display;
  // The position is noted before the byte is passed on, because printing moves the cursor.
  void print(std::uint8_t b) override {
    drawn.insert({display.row, display.col});
    display.print(b);
  }
  void execute(std::uint8_t b) override { display.execute(b); }
  void csiDispatch(const CsiSequence& seq) override { display.csiDispatch(seq); }
};

TEST(Logo, StaysInsideItsBoundsAndEndsOnRow19) {
  Screen screen;
  LogoCheck check;
  beginDisplayOutput(check.display, screen, 1, 1);
  AnsiParser parser;
  parser.feed(logoFileText(), check);
  for (auto [row, col] : check.drawn) {
    EXPECT_TRUE(row >= 2 && row <= 18 && col >= 4 && col <= 39) << row << "," << col;
  }
  // Keeps the loop above from passing on an empty set. The bounds hold 17 rows of 36 columns, 612
  // cells, so more than 200 means a real drawing.
  EXPECT_GT(check.drawn.size(), 200u);
  // Row 19, column 1 is where the title screen's version line is expected to start.
  EXPECT_EQ(check.display.row, 19);
  EXPECT_EQ(check.display.col, 1);
  EXPECT_EQ(check.display.attr, makeAttribute(7, 0));  // ESC[0m before the last line end
}

TEST(Logo, UsesOnlyItsAlphabet) {
  const std::set<std::string> sequences = {
      "\x1b[0;36m", "\x1b[1;46m", "\x1b[1;30;46m", "\x1b[30;46m", "\x1b[36;46m", "\x1b[0;1m",
      "\x1b[36m",   "\x1b[1;30m", "\x1b[1m",       "\x1b[30m",    "\x1b[40m",    "\x1b[46m",
      "\x1b[1C",    "\x1b[2C",    "\x1b[8C",       "\x1b[9C",     "\x1b[11C",    "\x1b[0m"};
  const std::string glyphs = "\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF\xE4 ";
  // Compared whole and left out of the loop, which knows sequences ending in m or C: from ESC[2J
  // it would run on to the m of the next sequence.
  EXPECT_EQ(kLogoLines[0], "\x1b[40m\x1b[2J\x1b[40m");
  EXPECT_TRUE(kLogoLines[17].ends_with("\x1b[0m"));
  for (std::size_t n = 1; n < kLogoLines.size(); ++n) {
    std::string_view line = kLogoLines[n];
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b') {
        // For ESC[11C at index 0, end is 4, five bytes are taken and i goes on at 5. The assertion
        // matters for the loop too: npos + 1 wraps to 0 and would start the line again without
        // end.
        std::size_t end = line.find_first_of("mC", i);
        ASSERT_NE(end, std::string_view::npos);
        std::string seq(line.substr(i, end + 1 - i));
        EXPECT_TRUE(sequences.count(seq))
            << "line " << n + 1 << ": " << ::testing::PrintToString(seq);
        EXPECT_TRUE(seq != "\x1b[0m" || n == 17) << "ESC[0m only ends the last line";
        i = end + 1;
      } else {
        char c = line[i];
        // Lower-case letters are refused. The cast in the message shows byte B0 as 176 even where
        // char is signed.
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || glyphs.find(c) != std::string::npos)
            << "line " << n + 1 << ": byte " << int{static_cast<unsigned char>(c)};
        ++i;
      }
    }
  }
}

using TitleScreen = testing::ConsoleTest;

TEST_F(TitleScreen, LayoutAndNoLogoFileLeft) {
  showTitleScreen();
  // symlink_status looks at the name itself, so even a link with no target would count as left
  // behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status("kvr.dat")));
  EXPECT_EQ(trimmedRow(19), testing::kVersionLine);
  EXPECT_EQ(attrAt(19, 1), makeAttribute(3, 0));
  // Columns 44 to 64 are 21 cells: the heading's 21 letters and blank, and below it a box of two
  // borders around 19 blanks.
  EXPECT_EQ(rowText(6, 44, 64), "Application Generator");
  EXPECT_EQ(attrAt(6, 44), makeAttribute(11, 0));
  EXPECT_EQ(rowText(7, 44, 64), "\xDA" + std::string(19, '\xC4') + "\xBF");
  for (int row = 8; row <= 13; ++row)
    EXPECT_EQ(rowText(row, 44, 64), "\xB3" + std::string(19, ' ') + "\xB3");
  EXPECT_EQ(rowText(14, 44, 64), "\xC0" + std::string(19, '\xC4') + "\xD9");
  EXPECT_EQ(rowText(2, 1, 3), "   ");
  EXPECT_EQ(console().attr, makeAttribute(3, 0));
}

TEST_F(TitleScreen, AnOldLogoFileIsOverwrittenAndRemoved) {
  writeFile("kvr.dat", "stale");
  showTitleScreen();
  EXPECT_FALSE(fs::exists("kvr.dat"));
  EXPECT_EQ(trimmedRow(19), testing::kVersionLine);
}

// Both halves count: the file behind the link keeps its bytes, and the link itself is gone
// afterwards.
TEST_F(TitleScreen, SymbolicLinkNamedKvrDatIsNotFollowed) {
  writeFile("precious", "untouched");
  fs::create_symlink("precious", "kvr.dat");
  showTitleScreen();
  EXPECT_EQ(readFile("precious"), "untouched");
  EXPECT_FALSE(fs::exists(fs::symlink_status("kvr.dat")));
}

TEST_F(TitleScreen, DirectoryNamedKvrDatIsAFileError) {
  // A directory of that name cannot be opened for writing as a file, so the error must surface as
  // a ProgramError with this code.
  fs::create_directory("kvr.dat");
  try {
    showTitleScreen();
    FAIL() << "no error";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.code, ErrorCode::PathFileAccessError);
  }
}

TEST_F(TitleScreen, ExternalInterpreterTypesTheLogo) {
  // A stand-in interpreter: "/C type kvr.dat" prints the file, "/C del kvr.dat" removes it.
  writeFile(
      "interp.sh",
      "#!/bin/sh\ncase \"$2\" in type*) cat \"${2#type }\";; del*) rm -f \"${2#del }\";; esac\n");
  fs::permissions("interp.sh", fs::perms::owner_all);
  // COMSPEC selects the interpreter; the fixture's SetUp clears it, so the other title tests start
  // with the built-in one.
  setenv("COMSPEC", (dir.path() / "interp.sh").c_str(), 1);
  showTitleScreen();
  unsetenv("COMSPEC");
  EXPECT_FALSE(fs::exists("kvr.dat"));
  Screen expected;
  AnsiDisplay display;
  beginDisplayOutput(display, expected, 1, 1);
  feedDisplay(display, logoFileText());
  // The logo fed straight to a display gives the expected cells. The comparison stops at column 40
  // because the heading and box begin at 44, and it covers glyphs, not colours.
  for (int row = 2; row <= 18; ++row)
    EXPECT_EQ(rowText(row, 1, 40), [&] {
      std::string text;
      for (int col = 1; col <= 40; ++col) text += static_cast<char>(expected.at(row, col).glyph);
      return text;
    }()) << row;
}

TEST_F(TitleScreen, InterpreterThatCannotStart) {
  // An interpreter that cannot be started gives a different code from a logo file that cannot be
  // written.
  setenv("COMSPEC", "/nonexistent/command.com", 1);
  try {
    showTitleScreen();
    FAIL() << "no error";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.code, ErrorCode::IllegalFunctionCall);
  }
  unsetenv("COMSPEC");
}

TEST(SiteScreen, RowsHaveTheirWidthsAndBars) {
  for (const Board& site : builtInGroup().boards) {
    std::string row = siteRow(site);
    ASSERT_EQ(row.size(), 69u) << site.name;
    // Columns count from 1 and the string from 0, so the bar of column 8 is row[7].
    for (int col : {8, 40, 52, 69})
      EXPECT_EQ(row[static_cast<std::size_t>(col - 1)], '\xB3') << col;
    // Offset 40 is column 41, the first after the bar at 40; 3 + 5 + 3 characters fill the 11
    // columns up to the bar at 52.
    EXPECT_EQ(row.substr(40, 11), "   (" + std::string(site.areaCode) + ")   ");
    EXPECT_LE(site.name.size(), 30u);
    EXPECT_LE(site.sysop.size(), 15u);
    EXPECT_EQ(site.areaCode.size(), 3u);
  }
}

TEST(SiteScreen, LayoutThenAnyCharacterKeyEnds) {
  TempDir dir;
  ScriptedHost host;
  resetConsole(&host);
  // Leaves a cyan screen behind, so the black cell checked at row 25 proves that the site screen
  // clears for itself.
  setColour(11, 3);
  clearScreen();
  host.press(extendedKey(scan::kUp));
  host.press(extendedKey(scan::kF1));
  host.press(charKey(27));
  EXPECT_THROW(showSiteScreen(), ProgramEnd);
  EXPECT_TRUE(host.script.empty());        // the arrow and F1 did not end it; Escape did
  testing::expectScreenMatches("boards");  // the table's rows, black, in cyan on black
  EXPECT_EQ(console().row, 19);
  EXPECT_EQ(console().col, 34);                    // no line end
  EXPECT_EQ(attrAt(25, 80), makeAttribute(3, 0));  // cleared black
  EXPECT_EQ(testing::countEntries(), 0);           // nothing written
}

TEST(SiteScreen, ControlKeysAlsoEnd) {
  // Each key gets a new host and console, so a key left unread by one round cannot end the next.
  for (std::uint8_t key : {' ', '\r', '\n', '\b', '\t', 'q', '7', '\x01'}) {
    ScriptedHost host;
    resetConsole(&host);
    host.press(charKey(key));
    EXPECT_THROW(showSiteScreen(), ProgramEnd) << int{key};
  }
}

}  // namespace
}  // namespace appgen
