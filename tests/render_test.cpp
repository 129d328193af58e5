#include "console/model/render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "app/program.h"
#include "applications/form.h"
#include "console/runtime/console.h"
#include "screens/frame.h"
#include "support/byte_budgets.h"
#include "support/scratch_folder.h"
#include "support/scripted_host.h"

namespace appgen {
namespace {

using testing::OutOfKeys;
using testing::ScriptedHost;
using testing::TempDir;

std::string render(Renderer& r, const Screen& screen, bool cursor = false, int row = 1,
                   int col = 1) {
  std::string out;
  renderFrame(r, FrameSource{&screen, row, col, cursor, false}, out);
  return out;
}

TEST(Render, AttributeSequences) {
  struct Case {
    int from;
    Attribute to;
    ColourMode mode;
    const char* bytes;
  } cases[] = {
      {-1, makeAttribute(7, 0), ColourMode::Sixteen, "\x1b[37;40;25m"},
      {makeAttribute(3, 0), makeAttribute(11, 3), ColourMode::Sixteen, "\x1b[96;46m"},
      {makeAttribute(11, 3), makeAttribute(3, 0), ColourMode::Sixteen, "\x1b[36;40m"},
      {makeAttribute(1, 0), makeAttribute(4, 0), ColourMode::Sixteen, "\x1b[31m"},
      {makeAttribute(6, 0), makeAttribute(6, 0, true), ColourMode::Sixteen, "\x1b[5m"},
      {makeAttribute(6, 0, true), makeAttribute(6, 0), ColourMode::Sixteen, "\x1b[25m"},
      {makeAttribute(3, 0), makeAttribute(3, 0), ColourMode::Sixteen, ""},
      {makeAttribute(0, 0), makeAttribute(6, 1), ColourMode::TrueColour,
       "\x1b[38;2;170;85;0;48;2;0;0;170m"},
  };
  for (const Case& c : cases) {
    std::string out;
    appendAttribute(out, c.from, c.to, c.mode);
    EXPECT_EQ(out, c.bytes) << c.from << " -> " << int{c.to};
  }
}

TEST(Render, OnlyChangedCellsAreSent) {
  Renderer r;
  Screen screen;
  clearCells(screen, 0x07);
  std::string first = render(r, screen);
  EXPECT_EQ(first, "\x1b[0m\x1b[37;40;25m\x1b[H\x1b[2J");  // all blank: nothing but the clear
  EXPECT_EQ(render(r, screen), "");
  screen.at(3, 5) = Cell{'A', 0x07};
  EXPECT_EQ(render(r, screen), "\x1b[3;5HA");
  screen.at(3, 6) = Cell{'B', 0x07};
  EXPECT_EQ(render(r, screen), "B");  // the cursor is already there
  // A blank is a blank whatever its foreground.
  screen.at(10, 10) = Cell{' ', makeAttribute(14, 0)};
  EXPECT_EQ(render(r, screen), "");
}

// Rows the frame left as they were are skipped whole, unless something drew
// over them on the terminal behind the renderer's back (a warning line).
TEST(Render, AStaleRowIsDrawnAgainThoughTheFrameKeptIt) {
  Renderer r;
  Screen screen;
  clearCells(screen, 0x07);
  screen.at(7, 1) = Cell{'W', 0x07};
  render(r, screen);
  for (int col = 1; col <= kColumns; ++col) r.shown[(7 - 1) * kColumns + col - 1] = Cell{'?', 0x1E};
  EXPECT_EQ(render(r, screen), "");  // not told: the row still looks up to date
  r.forgetRow(7);
  std::string again = render(r, screen);
  EXPECT_NE(again.find('W'), std::string::npos) << again;
  EXPECT_NE(again.find("\x1b[K"), std::string::npos) << again;  // the rest of the row blanked
  EXPECT_EQ(render(r, screen), "");
}

TEST(Render, GlyphsAsUtf8OrRaw) {
  Screen screen;
  clearCells(screen, 0x07);
  const std::uint8_t glyphs[] = {
      0xC4,  // ─
      0x01,  // ☺, a control byte when raw
      0x9B,  // ¢, which the Linux console outside UTF-8 takes for CSI when raw
      0x82,  // é, ü, ä and the rest of 0x80-0x9F keep their bytes
      0x81, 0x84, 0x9A};
  for (int col = 1; col <= 7; ++col) screen.at(1, col) = Cell{glyphs[col - 1], 0x07};
  Renderer utf8;
  EXPECT_TRUE(render(utf8, screen)
                  .ends_with("\xe2\x94\x80\xe2\x98\xba\xc2\xa2\xc3\xa9\xc3\xbc\xc3\xa4\xc3\x9c"));
  Renderer raw;
  raw.options.utf8 = false;
  std::string sent = render(raw, screen);
  EXPECT_TRUE(sent.ends_with("\xc4?c\x82\x81\x84\x9a")) << ::testing::PrintToString(sent);
  EXPECT_EQ(sent.find('\x9b'), std::string::npos) << "never a CSI";
}

TEST(Render, CursorShowsOnlyWhileAsked) {
  Renderer r;
  Screen screen;
  render(r, screen);
  // The first time, the overwrite mode's underline shape too.
  EXPECT_EQ(render(r, screen, true, 6, 29), "\x1b[6;29H\x1b[?25h\x1b[3 q");
  EXPECT_EQ(render(r, screen, false), "\x1b[?25l");
  EXPECT_EQ(render(r, screen, true, 6, 29), "\x1b[?25h");
}

// Insert mode shows as a block cursor, overwrite mode as an underline, as
// on the PC; the ANSI-BBS dialect has no way to say so and is sent neither.
TEST(Render, CursorShapeFollowsInsertMode) {
  Renderer r;
  Screen screen;
  render(r, screen);
  std::string out;
  renderFrame(r, FrameSource{&screen, 6, 29, true, false, true}, out);
  EXPECT_NE(out.find("\x1b[1 q"), std::string::npos) << ::testing::PrintToString(out);
  out.clear();
  renderFrame(r, FrameSource{&screen, 6, 29, true, false, false}, out);
  EXPECT_EQ(out, "\x1b[3 q");
  Renderer bbs;
  bbs.options.profile = &kAnsiBbs;
  out.clear();
  renderFrame(bbs, FrameSource{&screen, 6, 29, true, false, true}, out);
  EXPECT_EQ(out.find(" q"), std::string::npos) << ::testing::PrintToString(out);
}

TEST(Render, Row25IsLeftOutOnA24RowTerminal) {
  Renderer r;
  r.rowsShown = 24;
  Screen screen;
  clearCells(screen, 0x07);
  screen.at(25, 1) = Cell{'X', 0x07};
  EXPECT_EQ(render(r, screen).find('X'), std::string::npos);
}

// Each dialect has its own budgets: the ANSI-BBS one must spell bright
// colours and their ends out longer.
struct ProfileBudget {
  const char* name;
  bool utf8;
  const TerminalProfile* profile;
  std::size_t firstFrame, menuMove, typedCharacter, formScreen, escapeErase, editInside;
};

const ProfileBudget kProfileBudgets[] = {
    {"ModernVt", true, &kModernVt, budget::kFirstFrame, budget::kMenuMove, budget::kTypedCharacter,
     budget::kFormScreen, budget::kEscapeErase, budget::kEditInside},
    {"AnsiBbs", false, &kAnsiBbs, budget::kFirstFrameBbs, budget::kMenuMoveBbs,
     budget::kTypedCharacterBbs, budget::kFormScreenBbs, budget::kEscapeEraseBbs,
     budget::kEditInsideBbs},
};

class BytesSent : public ::testing::TestWithParam<ProfileBudget> {
 protected:
  TempDir dir;
  ScriptedHost host;
  void SetUp() override {
    unsetenv("COMSPEC");
    // As the terminal does: every frame rendered, and a key only once the screen shows.
    host.renderer.emplace();
    host.renderer->options.utf8 = GetParam().utf8;
    host.renderer->options.profile = GetParam().profile;
    host.typedAhead = false;
    resetConsole(&host);
  }
};

INSTANTIATE_TEST_SUITE_P(Profiles, BytesSent, ::testing::ValuesIn(kProfileBudgets),
                         [](const auto& info) { return std::string(info.param.name); });

// These figures are what a slow link pays for each action; they must not grow.
TEST_P(BytesSent, FirstTitleFrameAndMenuMove) {
  runStartSequence();
  host.press(extendedKey(scan::kDown));
  waitForKeyPress();
  handleMenuKey(polledKey(pollKey()));
  EXPECT_THROW(waitForKeyPress(), OutOfKeys);
  ASSERT_EQ(host.frames.size(), 2u);
  EXPECT_LE(host.frames[0].size(), GetParam().firstFrame);
  // A menu move is two 19-cell labels and nothing else.
  EXPECT_LE(host.frames[1].size(), GetParam().menuMove) << ::testing::PrintToString(host.frames[1]);
  EXPECT_NE(host.frames[1].find("Artist"), std::string::npos);
  EXPECT_NE(host.frames[1].find("Writer"), std::string::npos);
  std::cout << "first frame " << host.frames[0].size() << " bytes; menu move "
            << host.frames[1].size() << "\n";
}

// A walk down to Quit and back up: no move costs more than the budget,
// whichever entries it passes between.
TEST_P(BytesSent, EveryMenuMoveOfAWalk) {
  runStartSequence();
  for (int i = 0; i < 5; ++i) host.press(extendedKey(scan::kDown));
  for (int i = 0; i < 5; ++i) host.press(extendedKey(scan::kUp));
  for (int i = 0; i < 10; ++i) {
    waitForKeyPress();
    handleMenuKey(polledKey(pollKey()));
  }
  EXPECT_THROW(waitForKeyPress(), OutOfKeys);
  ASSERT_EQ(host.frames.size(), 11u);
  std::size_t largest = 0;
  for (std::size_t i = 1; i < host.frames.size(); ++i)
    largest = std::max(largest, host.frames[i].size());
  EXPECT_LE(largest, GetParam().menuMove);
  std::cout << "largest menu move of the walk " << largest << " bytes\n";
  for (std::size_t i = 1; i < host.frames.size(); ++i) {
    if (host.frames[i].size() == largest)
      std::cout << ::testing::PrintToString(host.frames[i]) << "\n";
  }
}

// Backspace at the end of an answer: back one, a blank, back one.
TEST_P(BytesSent, BackspaceAtTheEnd) {
  runStartSequence();
  host.type("abc\b");
  EXPECT_THROW(handleMenuKey(charKey(13)), OutOfKeys);
  ASSERT_EQ(host.frames.size(), 5u);
  EXPECT_LE(host.frames[4].size(), budget::kBackspace) << ::testing::PrintToString(host.frames[4]);
  std::cout << "backspace " << host.frames[4].size() << " bytes\n";
}

// Esc erasing a 254-character answer that has wrapped over four rows.
TEST_P(BytesSent, EscapeErasesALongAnswer) {
  runStartSequence();
  host.typedAhead = true;
  host.type(std::string(254, 'x'));
  host.typedAhead = false;
  host.type("\x1b");
  std::size_t before = 0;
  try {
    handleMenuKey(charKey(13));
  } catch (const OutOfKeys&) {
    before = host.frames.size();
  }
  ASSERT_GE(before, 2u);
  std::cout << "escape erasing 254 characters " << host.frames.back().size() << " bytes\n";
  EXPECT_LE(host.frames.back().size(), GetParam().escapeErase)
      << ::testing::PrintToString(host.frames.back());
}

// Inserting or deleting at the start of a 200-character answer.
TEST_P(BytesSent, InsertAndDeleteAtTheStartOfALongAnswer) {
  runStartSequence();
  host.typedAhead = true;
  std::string answer;
  for (int i = 0; i < 200; ++i) answer += static_cast<char>('a' + i % 26);
  host.type(answer);
  host.press(extendedKey(scan::kHome));
  host.press(extendedKey(scan::kIns));
  host.typedAhead = false;
  host.type("y");
  host.press(extendedKey(scan::kDel));
  EXPECT_THROW(handleMenuKey(charKey(13)), OutOfKeys);
  ASSERT_GE(host.frames.size(), 3u);
  std::size_t insert = host.frames[host.frames.size() - 2].size(), del = host.frames.back().size();
  std::cout << "insert " << insert << " bytes, delete " << del << " bytes\n";
  EXPECT_LE(insert, GetParam().editInside)
      << ::testing::PrintToString(host.frames[host.frames.size() - 2]);
  EXPECT_LE(del, GetParam().editInside) << ::testing::PrintToString(host.frames.back());
}

TEST_P(BytesSent, MenuMoveAtTheEndSendsNothing) {
  runStartSequence();
  host.press(extendedKey(scan::kUp));
  waitForKeyPress();
  handleMenuKey(polledKey(pollKey()));  // the full redraw changes no cell
  EXPECT_THROW(waitForKeyPress(), OutOfKeys);
  EXPECT_EQ(host.frames.back(), "");
}

TEST_P(BytesSent, TypedCharacterInAField) {
  runStartSequence();
  host.type("ab");
  EXPECT_THROW(handleMenuKey(charKey(13)), OutOfKeys);
  ASSERT_EQ(host.frames.size(), 3u);  // the form, then after each of the two characters
  EXPECT_LE(host.frames[0].size(), GetParam().formScreen);
  EXPECT_LE(host.frames[1].size(), GetParam().typedCharacter)
      << ::testing::PrintToString(host.frames[1]);
  EXPECT_LE(host.frames[2].size(), GetParam().typedCharacter)
      << ::testing::PrintToString(host.frames[2]);
  std::cout << "form frame " << host.frames[0].size() << " bytes; typed character "
            << host.frames[1].size() << "\n";
}

}  // namespace
}  // namespace appgen
