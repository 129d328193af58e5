// The real program on a pseudo-terminal, read back through tmux.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e_support.h"
#include "pane_screen.h"
#include "program_pane.h"
#include "tmux_session.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;

// SGR colour numbers, as tmux reports them.
constexpr int kBlack = 0, kCyan = 6, kLightCyan = 14;

using EndToEnd = ScratchTest;

// Which of the six menu entries shows the highlight (0 if none, -1 if several).
int highlightedEntry(const TmuxSession& session) {
  // One snapshot serves all six entries, so the answer comes from a single picture of the screen
  // even if the program repaints meanwhile.
  auto cells = session.cells();
  int found = 0;
  for (int entry = 1; entry <= 6; ++entry) {
    // The box's top border is row 6, counted from 0, so entry 1 is row 7 and entry 6 is row 12.
    const auto& row = cells.at(static_cast<std::size_t>(6 + entry));
    bool lit = true;
    // Columns 44 to 62 are the 19 cells between the side borders at 43 and 63. The borders keep
    // their own colours and are left out. A row that ends before column 62 counts as unlit.
    for (std::size_t col = 44; col <= 62; ++col) {
      // A blank shows only its background.
      lit = lit && col < row.size() && row[col].bg == kCyan &&
            (row[col].glyph == " " || row[col].fg == kLightCyan);
    }
    // With entries 2 and 5 both lit, found goes 0, 2, -1, and a further lit entry leaves it at -1.
    if (lit) found = found == 0 ? entry : -1;
  }
  return found;
}

// The program repaints in its own time after a key, so this looks up to 300 times, 10 ms apart,
// and gives false after about three seconds or more.
bool waitForHighlight(const TmuxSession& session, int entry) {
  for (int i = 0; i < 300; ++i) {
    if (highlightedEntry(session) == entry) return true;
    usleep(10000);
  }
  return false;
}

std::string cellsText(const std::vector<PaneCell>& row, std::size_t from, std::size_t count) {
  std::string text;
  // Columns past the end of the row read as blanks: 4 columns from 8 in a row of 10 cells give two
  // glyphs and two blanks.
  for (std::size_t col = from; col < from + count; ++col)
    text += col < row.size() ? row[col].glyph : " ";
  return text;
}

// The piece is a string and not a char because a line-drawing glyph takes several bytes in UTF-8.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(EndToEnd, TitleScreenAndMenu) {
  ProgramPane session(dir);
  ASSERT_TRUE(session.waitForText(kVersionLine));
  ASSERT_TRUE(waitForHighlight(session, 1));
  auto cells = session.cells();
  EXPECT_EQ(cellsText(cells[18], 0, 43), kVersionLine);
  EXPECT_EQ(cells.at(18).at(0).fg, kCyan);
  EXPECT_EQ(cellsText(cells[5], 43, 21), "Application Generator");
  EXPECT_EQ(cells.at(5).at(43).fg, kLightCyan);
  // The 21 are cells, not bytes: a corner, 19 strokes and a corner, however many bytes these
  // glyphs take.
  EXPECT_EQ(cellsText(cells[6], 43, 21), "┌" + repeat("─", 19) + "┐");
  EXPECT_EQ(cellsText(cells[7], 43, 21), "│      Artist       │");
  EXPECT_EQ(cellsText(cells[12], 43, 21), "│       Quit        │");
  EXPECT_EQ(cellsText(cells[13], 43, 21), "└" + repeat("─", 19) + "┘");
  // Row 8 is the second entry, which is not lit: cyan is its text colour here, where the highlight
  // has cyan as background.
  EXPECT_EQ(cells.at(8).at(50).fg, kCyan);
  // The logo: the initials' block letters, and nothing in columns 1-3.
  int blocks = 0;
  for (std::size_t row = 1; row <= 17; ++row) {
    EXPECT_EQ(cellsText(cells[row], 0, 3), "   ") << row;
    for (const PaneCell& cell : cells[row]) blocks += cell.glyph == "█";
  }
  EXPECT_GT(blocks, 50);
  // The file must be gone while the menu is still up, not merely once the program has ended.
  EXPECT_FALSE(fs::exists(dir / "kvr.dat"));
}

// The title with its menu, a filled-in form and the board list, as a
// terminal shows them, are the golden screens, cell for cell: in UTF-8, and
// in raw code page 437 with the ANSI-BBS dialect.
TEST_F(EndToEnd, TheScreensAreTheGoldenOnes) {
  // luit turns the program's code page 437 output into UTF-8 for tmux, so both terminals can be
  // held to the same golden screens.
  const std::pair<const char*, std::string> terminals[] = {
      {"UTF-8", "env -u COMSPEC LANG=C.UTF-8 LC_ALL=C.UTF-8 " + quote(APPGEN_BINARY)},
      {"code page 437",
       "luit -encoding CP437 -- env -u COMSPEC LANG=C LC_ALL=C TERM=ansi " + quote(APPGEN_BINARY)},
  };
  for (const auto& [name, command] : terminals) {
    SCOPED_TRACE(name);
    // The sleep keeps the pane open should the program end, so that its last screen can still be
    // read.
    TmuxSession session(dir, command + "; sleep 600");
    ASSERT_TRUE(session.waitForText(kVersionLine));
    EXPECT_EQ(waitForGolden(session, "title"), "");
    session.keys("Enter");
    ASSERT_TRUE(session.waitForText("KVR Artist Application"));
    for (const char* answer : testing::kSampleAnswersWithComma) {
      session.literal(answer);
      session.keys("Enter");
    }
    ASSERT_TRUE(session.waitForText("Press any key to continue..."));
    EXPECT_EQ(waitForGolden(session, "form"), "");
    session.keys("x");
    ASSERT_TRUE(session.waitForText(kVersionLine));
    // The title starts on entry 1 again after a form, so five Downs reach entry 6, Quit.
    session.keys("Down Down Down Down Down Enter");
    ASSERT_TRUE(session.waitForText("Press any key to return to DOS..."));
    EXPECT_EQ(waitForGolden(session, "boards"), "");
  }
}

TEST_F(EndToEnd, HighlightStopsAtBothEndsAndOtherKeysDoNothing) {
  ProgramPane session(dir);
  ASSERT_TRUE(waitForHighlight(session, 1));
  auto before = session.text();
  // Keys that must change nothing, then one Down to know they were all read.
  session.keys("Up a 5 Escape Left Right F1 F12 PageUp Home C-a Space");
  // Keys are handled in order, so the highlight on 2 proves the earlier ones were read. Had Up
  // wrapped round to entry 6, this Down could not have led to 2.
  session.keys("Down");
  ASSERT_TRUE(waitForHighlight(session, 2));
  // The highlight has moved from 1 to 2, yet the text must be equal: a move changes colours and no
  // characters.
  EXPECT_EQ(session.text(), before);
  // From entry 2 four Downs reach 6 and the other three must be absorbed. A menu that wrapped
  // round would end on 3.
  session.keys("Down Down Down Down Down Down Down");
  ASSERT_TRUE(waitForHighlight(session, 6));
  // If the surplus Downs were remembered instead of dropped, a single Up would not bring the
  // highlight to 5.
  session.keys("Down Up");
  ASSERT_TRUE(waitForHighlight(session, 5));
}

TEST_F(EndToEnd, OneWholeFormThenBackToTheTitle) {
  ProgramPane session(dir);
  ASSERT_TRUE(waitForHighlight(session, 1));
  session.keys("Enter");
  ASSERT_TRUE(session.waitForText("KVR Artist Application"));
  // The blanks before Nightowl are there on purpose: the screen must keep them and the saved file
  // must not.
  const char* answers[] = {"   Nightowl", "Ann Example", "01/02/75", "F", "555-0100"};
  for (const char* answer : answers) {
    session.literal(answer);
    session.keys("Enter");
  }
  // Without quotes the comma makes the answer unacceptable, and the same question is asked again.
  // The quoted form below is taken as one answer.
  session.literal("Duluth, MN");
  session.keys("Enter");
  ASSERT_TRUE(session.waitForText("Redo from start"));
  {
    auto text = session.text();
    EXPECT_EQ(text[12].substr(0, 15), "Redo from start");  // row 13, two below the question
    EXPECT_EQ(text[13].substr(0, 26), "City, State             : ");
  }
  session.literal("\"Duluth, MN\"");
  session.keys("Enter");
  // These five follow the first five and the city, which makes the form's eleven answers.
  for (const char* answer : {"486DX2/66", "USR 14.4", "24", "Block ANSI", "none"}) {
    session.literal(answer);
    session.keys("Enter");
  }
  ASSERT_TRUE(session.waitForText("Press any key to continue..."));
  std::string expected = readFile(fs::path(APPGEN_FIXTURES) / "artist.app");
  // "Duluth MN" is 9 characters long. If the fixture lost that text, find would give npos and
  // replace would throw.
  expected.replace(expected.find("Duluth MN"), 9, "Duluth, MN");
  EXPECT_EQ(readFile(dir / "artist.app"), expected);
  auto cells = session.cells();
  // The screen shows the line as typed; the file holds the answer without its blanks.
  EXPECT_EQ(cellsText(cells[5], 2, 37), "Handle                  :    Nightowl");
  // Column 31 is the N of Nightowl: the line starts at column 2, then come 26 columns of label and
  // the three typed blanks.
  EXPECT_EQ(cells.at(5).at(31).fg, kBlack);
  EXPECT_EQ(cells.at(5).at(31).bg, kCyan);
  EXPECT_EQ(cells.at(22).at(0).bg, kCyan);
  EXPECT_EQ(cells.at(22).at(0).fg, kLightCyan);
  session.keys("Down");  // an arrow does not end the wait
  // The pause lets the program read the arrow first; an immediate look would find the prompt even
  // if the arrow were about to end the wait.
  usleep(200000);
  EXPECT_TRUE(session.waitForText("Press any key to continue...", 0.1));
  session.keys("x");
  ASSERT_TRUE(session.waitForText(kVersionLine));
  ASSERT_TRUE(waitForHighlight(session, 1));
  EXPECT_FALSE(fs::exists(dir / "kvr.dat"));
}

TEST_F(EndToEnd, QuitShowsTheBoardsAndEndsWithStatusZero) {
  ProgramPane session(dir);
  ASSERT_TRUE(waitForHighlight(session, 1));
  session.keys("Down Down Down Down Down Enter");
  ASSERT_TRUE(session.waitForText("Press any key to return to DOS..."));
  auto text = session.text();
  EXPECT_EQ(text[1], "       │ Upload your application to one of these KVR sites");
  EXPECT_EQ(text[4], "       │ Board Name                    │ Area Code │ Sysop          │");
  EXPECT_EQ(text[18], "Press any key to return to DOS...");
  session.keys("Up F2");
  // Without this pause, ended() could be false just because the program had not yet read the keys.
  usleep(200000);
  EXPECT_FALSE(session.ended());
  session.keys("q");
  EXPECT_EQ(session.exitStatus(), "0");
  // The screen is read after the exit status has come, so a clearing on the way out would be
  // noticed.
  auto after = session.text();
  EXPECT_EQ(after[18], "Press any key to return to DOS...");  // the table stays on screen
  EXPECT_EQ(after[4], text[4]);
  session.expectTerminalRestored();
  // tmux counts rows from 0 as text does, so row 19 is directly below the prompt in row 18.
  EXPECT_EQ(session.tmux("display -p -t main '#{cursor_y}'"),
            "19\n");  // a fresh line below the table
}

TEST_F(EndToEnd, CtrlCBreaksWith130) {
  ProgramPane session(dir);
  ASSERT_TRUE(waitForHighlight(session, 1));
  session.keys("Down Enter");
  ASSERT_TRUE(session.waitForText("KVR Writer Application"));
  session.keys("a b C-c");
  ASSERT_TRUE(session.waitForText("*Break*"));
  ASSERT_TRUE(session.waitForText("Hit any key to return to system"));
  // The break waits for a key before the program ends, so the status can come only after this
  // Enter.
  session.keys("Enter");
  // 130 is 128 plus 2, the number of SIGINT, as a shell reports it.
  EXPECT_EQ(session.exitStatus(), "130");
  session.expectTerminalRestored();
  EXPECT_FALSE(fs::exists(dir / "writer.app"));
}

TEST_F(EndToEnd, LargerAndSmallerWindows) {
  {
    // Larger: the 80x25 screen at the top left, the rest black and empty.
    ProgramPane session(dir, {.width = 100, .height = 30});
    ASSERT_TRUE(session.waitForText(kVersionLine));
    auto cells = session.cells();
    EXPECT_EQ(cellsText(cells.at(18), 0, 43), kVersionLine);
    for (std::size_t row = 0; row < 30; ++row) {
      // A row that tmux gives with 80 cells or fewer has nothing to check, and the loop does not
      // run.
      for (std::size_t col = 80; col < cells.at(row).size(); ++col) {
        EXPECT_EQ(cells[row][col].glyph, " ") << row << "," << col;
      }
    }
    session.keys("Enter");
    ASSERT_TRUE(session.waitForText("KVR Artist Application"));
    // The heading's 22 columns are centred in 80, (80 - 22) / 2 = 29. Centred in the window's 100
    // they would start at 39.
    EXPECT_EQ(cellsText(session.cells().at(1), 29, 22), "KVR Artist Application");
  }
  {
    // 24 rows: enough, since no screen writes on row 25.
    ProgramPane session(dir, {.width = 80, .height = 24});
    // The larger pane has gone out of scope by now, so the two programs do not share the scratch
    // folder at the same time.
    ASSERT_TRUE(session.waitForText(kVersionLine));
    ASSERT_TRUE(waitForHighlight(session, 1));
    session.keys("Down Down Down Down Down Enter");
    EXPECT_TRUE(session.waitForText("Press any key to return to DOS..."));
  }
}

}  // namespace
}  // namespace appgen::e2e
