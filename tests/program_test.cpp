/*
 * Drives the whole program through a scripted keyboard and checks the screen cells, the cursor and
 * the files it leaves. A fixture first runs the start sequence, which draws the title with its
 * menu; tests then pass keys to the menu directly or queue them on the host for code that waits
 * for input. The host throws OutOfKeys when a wait finds the script empty, and several tests use
 * that to stop a form at a chosen prompt. The second fixture repeats the menu and form checks with
 * a smaller group.
 */
#include "app/program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/menu.h"
#include "applications/application_file.h"
#include "applications/form.h"
#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "screens/group.h"
#include "support/console_fixture.h"
#include "support/kvr_kinds.h"
#include "support/sample_data.h"
#include "support/scratch_folder.h"
#include "support/screen_text.h"
#include "support/scripted_host.h"

namespace appgen {
namespace {

namespace fs = std::filesystem;
using testing::attrAt;
using testing::OutOfKeys;
using testing::readFile;
using testing::rowText;
using testing::ScriptedHost;
using testing::TempDir;
using testing::trimmedRow;

constexpr Key kUp = extendedKey(scan::kUp), kDown = extendedKey(scan::kDown), kEnter = charKey(13);

class ProgramTest : public testing::ConsoleTest {
 protected:
  // The base fixture has to be set up first, because the start sequence draws on its console.
  void SetUp() override {
    ConsoleTest::SetUp();
    runStartSequence();
  }

  // Which entry shows the highlight; checks that exactly one does.
  int highlighted() {
    // Stays 0 when no entry is lit, so a caller that expects an entry number fails.
    int found = 0;
    for (int entry = 1; entry <= 6; ++entry) {
      int row = 7 + entry;
      // The first cell decides whether the entry counts as lit; the other 18 columns must then
      // agree, so a half-painted bar fails. Entry 1 is on row 8 and entry 6 on row 13.
      bool lit = attrAt(row, 45) == makeAttribute(11, 3);
      for (int col = 45; col <= 63; ++col) {
        EXPECT_EQ(attrAt(row, col), lit ? makeAttribute(11, 3) : makeAttribute(3, 0))
            << row << "," << col;
      }
      EXPECT_EQ(rowText(row, 45, 63), menuLabel(entry));
      if (lit) {
        EXPECT_EQ(found, 0) << "two entries highlighted";
        found = entry;
      }
    }
    return found;
  }
};

TEST_F(ProgramTest, StartsOnArtistAndStopsAtBothEnds) {
  EXPECT_EQ(highlighted(), 1);
  handleMenuKey(kUp);
  EXPECT_EQ(highlighted(), 1);
  for (int i = 0; i < 5; ++i) handleMenuKey(kDown);
  EXPECT_EQ(highlighted(), 6);
  handleMenuKey(kDown);
  EXPECT_EQ(highlighted(), 6);
  handleMenuKey(kUp);
  EXPECT_EQ(highlighted(), 5);
}

TEST_F(ProgramTest, OtherKeysChangeNothing) {
  handleMenuKey(kDown);
  // A copy, so that later changes to the live screen can be compared with it.
  Screen before = console().screen;
  for (Key key : {charKey('a'), charKey('7'), charKey(27), charKey(3), extendedKey(scan::kLeft),
                  extendedKey(scan::kRight), extendedKey(scan::kF1), extendedKey(scan::kHome),
                  charKey(' '), charKey(10)}) {
    EXPECT_FALSE(handleMenuKey(key));
    EXPECT_EQ(console().screen.cells, before.cells) << int{key.code} << "," << int{key.scan};
  }
  EXPECT_FALSE(handleMenuKey(std::nullopt));  // no key: a pass that does nothing
  EXPECT_EQ(menuSelection(), 2);
}

// Keys that arrive between the key loop's first look and its wait keep
// their order: the wait must not queue a key behind the ones that came with it.
TEST_F(ProgramTest, KeysArrivingWhileTheLoopLooksKeepTheirOrder) {
  int reads = 0;
  host.onRead = [&] {
    // The keys arrive during the host's second read, after the loop has already looked once and
    // found nothing.
    if (++reads == 2) {
      for (Key key : {kDown, kUp, kUp}) host.press(key);
    }
  };
  // Each pass takes one key, as the key loop does. In order the selection goes 2, 1, 1; with Down
  // queued behind both Ups it would end on 2.
  for (int i = 0; i < 3; ++i) {
    waitForKeyPress();
    handleMenuKey(polledKey(pollKey()));
  }
  EXPECT_EQ(menuSelection(), 1) << "Down, Up, Up ends on the first entry";
}

TEST_F(ProgramTest, QuitShowsTheBoardListAndEnds) {
  for (int i = 0; i < 5; ++i) handleMenuKey(kDown);
  // Queued before Enter, because the quit screen waits for a key inside that same call.
  host.type("x");
  try {
    handleMenuKey(kEnter);
    FAIL() << "did not end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_EQ(trimmedRow(19), "Press any key to return to DOS...");
}

// Leaves out the key for the closing prompt, so each caller decides how the form ends.
void typeAnswers(ScriptedHost& host) {
  for (const char* answer : testing::kSampleAnswers) {
    host.type(answer);
    host.type("\r");
  }
}

TEST_F(ProgramTest, FormLayoutAndItsFile) {
  typeAnswers(host);
  // The closing wait: an arrow and F1 are swallowed; stop the script there.
  host.press(extendedKey(scan::kDown));
  host.press(extendedKey(scan::kF1));
  // OutOfKeys shows that the closing prompt was still waiting after both extended keys; had either
  // been accepted, the call would have returned.
  EXPECT_THROW(runApplicationForm(testing::kDistributionSite), OutOfKeys);
  // The file exists before the closing prompt's key.
  EXPECT_EQ(readFile("dist.app"), readFile(fs::path(APPGEN_FIXTURES) / "dist.app"));
  EXPECT_EQ(rowText(2, 30, 50), "KVR Dist. Application");
  EXPECT_EQ(rowText(4, 3, 21), "General Information");
  EXPECT_EQ(rowText(6, 3, 36), "Handle                  : Nightowl");
  EXPECT_EQ(rowText(13, 3, 36), "Modem Type / Speed      : USR 14.4");
  EXPECT_EQ(rowText(15, 3, 17), "BBS Information");
  EXPECT_EQ(rowText(17, 3, 30), "Months BBS Active       : 24");
  EXPECT_EQ(rowText(19, 3, 32), "Other Affiliations      : none");
  EXPECT_EQ(attrAt(6, 29), makeAttribute(0, 3));  // answers echo black on cyan
  EXPECT_EQ(attrAt(2, 30), makeAttribute(0, 3));
  EXPECT_EQ(rowText(23, 1, 28), "Press any key to continue...");
  EXPECT_EQ(attrAt(23, 1), makeAttribute(11, 3));
  // The prompt is 28 characters long from column 1, so the cursor rests on column 29.
  EXPECT_EQ(console().row, 23);
  EXPECT_EQ(console().col, 29);
}

// Eight answers of 255 characters run far past their rows, yet the section header must still land
// on row 15 and the last long answer must be stored whole.
TEST_F(ProgramTest, SectionHeaderSurvivesLongGeneralAnswers) {
  for (int q = 0; q < 8; ++q) {
    host.type(std::string(255, static_cast<char>('a' + q)));
    host.type("\r");
  }
  for (int q = 8; q < 11; ++q) host.type("x\r");
  host.type("k");
  runApplicationForm(testing::kWriter);
  EXPECT_EQ(rowText(15, 3, 20), "Writer Information");
  EXPECT_EQ(applicationRecord().answers[7], std::string(255, 'h'));
}

TEST_F(ProgramTest, AfterAFormTheTitleIsBackOnArtist) {
  // Repeated rounds show that nothing carries over: two Downs reach entry 3 only if the menu
  // starts on entry 1 again.
  for (int round = 0; round < 3; ++round) {
    handleMenuKey(kDown);
    handleMenuKey(kDown);
    typeAnswers(host);
    host.type(" ");
    // True tells the caller that a form has run and the title must be drawn again; ignored keys
    // return false.
    EXPECT_TRUE(handleMenuKey(kEnter));
    EXPECT_TRUE(fs::exists("dist.app"));
    runStartSequence();
    EXPECT_EQ(highlighted(), 1);
    EXPECT_EQ(trimmedRow(19), testing::kVersionLine);
    EXPECT_FALSE(fs::exists("kvr.dat"));
    EXPECT_TRUE(host.script.empty());  // the closing key did not reach the menu
  }
}

TEST_F(ProgramTest, UnquotedCommaAsksAgainOverTheForm) {
  for (int q = 0; q < 5; ++q) host.type("a\r");
  // The unquoted comma gets the first reply refused; the quoted one is stored without its quotes.
  host.type("  Duluth, MN\r\"Duluth, MN\"\r");
  EXPECT_THROW(runApplicationForm(testing::kArtist), OutOfKeys);  // at question 7
  EXPECT_EQ(applicationRecord().answers[5], "Duluth, MN");
  // The refused reply stays on row 11 with its two leading spaces, and the repeated question
  // starts at column 1 instead of 3.
  EXPECT_EQ(rowText(11, 3, 40), "City, State             :   Duluth, MN");
  EXPECT_EQ(rowText(13, 1, 15), "Redo from start");  // two rows below row 11
  EXPECT_EQ(rowText(14, 1, 38), "City, State             : \"Duluth, MN\"");
}

TEST_F(ProgramTest, CtrlCInAFormWritesNoFile) {
  // Ctrl-C comes in the middle of the first answer, so the form ends with a Break error before
  // anything is saved.
  host.type("abc\x03");
  try {
    runApplicationForm(testing::kCoder);
    FAIL() << "no break";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.code, ErrorCode::Break);
  }
  EXPECT_FALSE(fs::exists("coder.app"));
}

}  // namespace
}  // namespace appgen

namespace appgen {
namespace {

// A group of three kinds: Quit follows the third, the frame keeps its size,
// and Up and Down stop at the ends as ever.
class ThreeKinds : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    Group three = builtInGroup();
    three.kinds.resize(3);
    three.kinds[2].fileName = "dist.txt";
    // The group must be set before the start sequence, which draws the menu from it.
    setGroup(three);
    runStartSequence();
  }
  // The group outlives the fixture, so the built-in one is put back for the tests that follow.
  void TearDown() override { setGroup(builtInGroup()); }
};

TEST_F(ThreeKinds, QuitFollowsTheLastKindInTheSameFrame) {
  EXPECT_EQ(rowText(10, 45, 63), " Distribution Site ");
  EXPECT_EQ(rowText(11, 45, 63), "       Quit        ");
  // Rows 12 and 13 held entries 5 and 6 of the full menu; now they are blank between the frame's
  // sides, and the corner stays on row 14.
  for (int row : {12, 13}) EXPECT_EQ(rowText(row, 44, 64), "\xB3" + std::string(19, ' ') + "\xB3");
  EXPECT_EQ(rowText(14, 44, 44), "\xC0");
  for (int i = 0; i < 6; ++i) handleMenuKey(kDown);
  EXPECT_EQ(menuSelection(), 4) << "Down stops at Quit";
  EXPECT_EQ(attrAt(11, 45), makeAttribute(11, 3));
  EXPECT_EQ(attrAt(12, 45), makeAttribute(3, 0));
  handleMenuKey(kUp);
  EXPECT_EQ(menuSelection(), 3);
  // The third kind's form, saved under the group's own file name.
  for (const char* answer : testing::kSampleAnswers) {
    host.type(answer);
    host.type("\r");
  }
  host.type(" ");
  EXPECT_TRUE(handleMenuKey(kEnter));
  EXPECT_TRUE(fs::exists(dir.path() / "dist.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "dist.app"));
}

}  // namespace
}  // namespace appgen
