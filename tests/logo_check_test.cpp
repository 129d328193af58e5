// A group's logo as ANSI editors save it: every shape of the same art gives
// the title screen the printed logo gives, and a faulty line is told once
// for each kind of fault, in line order.
#include "app/logo_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/model/ansi_display.h"
#include "console/model/cp437.h"
#include "screens/title.h"
#include "support/scratch_folder.h"

namespace appgen {
namespace {

std::string printedLogo() {
  std::string text;
  for (std::string_view line : kLogoLines) text += std::string(line) + "\r\n";
  return text;
}

// The logo's 17 lines of art, without the first line and the final reset.
std::string artAlone() {
  std::string text;
  for (std::size_t i = 1; i < kLogoLines.size(); ++i) {
    std::string_view line = kLogoLines[i];
    if (i + 1 == kLogoLines.size()) line.remove_suffix(4);  // ESC[0m
    text += std::string(line) + "\r\n";
  }
  return text;
}

// The file as an editor saves it in UTF-8: each glyph of code page 437's
// upper half as its Unicode character; ESC, CR and LF as they are.
std::string asUtf8(const std::string& cp437) {
  std::string out;
  for (char c : cp437)
    out +=
        static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : utf8FromCp437(std::string(1, c));
  return out;
}

std::string sauce(const char* name) {
  return testing::readFile(std::string(APPGEN_FIXTURES) + "/sauce/" + name);
}

// A COMNT block of one line before the record, as the SAUCE layout has it.
std::string withComment(std::string record) {
  record[1 + 104] = 1;
  return "\x1a"
         "COMNT" +
         std::string(64, ' ').replace(0, 12, "drawn by ann") + record.substr(1);
}

// The screen the interpreter's `type` shows of the lines, on a screen that
// held something else before.
Screen typed(const std::vector<std::string>& lines) {
  Screen screen;
  for (Cell& cell : screen.cells) cell = Cell{'x', 0x1F};
  AnsiDisplay display;
  beginDisplayOutput(display, screen, 1, 1);
  for (const std::string& line : lines) feedDisplay(display, line + "\r\n");
  feedDisplay(display, "after");
  return screen;
}

std::vector<std::string> problemTexts(std::string_view file) {
  ConfigProblems problems;
  checkedLogo(file, "logo.ans", problems);
  std::vector<std::string> texts;
  for (const ConfigProblem& p : problems)
    texts.push_back(std::to_string(p.line) + ":" + std::to_string(p.column) + ": " + p.message);
  return texts;
}

TEST(LogoCheck, EveryEditorsShapeGivesThePrintedTitle) {
  const std::string printed = printedLogo();
  ConfigProblems none;
  const std::vector<std::string> lines = checkedLogo(printed, "logo.ans", none);
  ASSERT_TRUE(none.empty());
  EXPECT_EQ(std::vector<std::string>(kLogoLines.begin(), kLogoLines.end()), lines)
      << "the built-in logo's file is written as it always was";
  const Screen title = typed(lines);

  const std::string art = artAlone();
  const std::string utf8 = asUtf8(printed);
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"a SAUCE record", printed + sauce("welcome2.sauce")},
      {"another editor's record", printed + sauce("newuser1.sauce")},
      {"a record after the last line's end",
       printed.substr(0, printed.size() - 2) + sauce("fdlmgr.sauce")},
      {"a COMNT block and its record", printed + withComment(sauce("welcome2.sauce"))},
      {"a bare EOF byte", printed + "\x1a"},
      {"UTF-8", utf8},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8},
      {"a byte-order mark", "\xEF\xBB\xBF" + printed},
      {"UTF-8 and a SAUCE record", utf8 + sauce("welcome2.sauce")},
      {"ESC[0m first", "\x1b[0m\r\n" + art},
      {"ESC[2J first", "\x1b[2J\r\n" + art},
      {"ESC[0;40m first", "\x1b[0;40m\r\n" + art},
      {"ESC[2J ESC[0m ESC[40m first", "\x1b[2J\x1b[0m\x1b[40m\r\n" + art},
      {"an empty first line", "\r\n" + art},
      {"the art alone", art},
      {"the art alone, LF ends",
       [&] {
         std::string t = art;
         for (std::size_t at; (at = t.find("\r\n")) != std::string::npos;) t.erase(at, 1);
         return t;
       }()},
      {"without the final reset", printed.substr(0, printed.size() - 6) + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigProblems problems;
    std::vector<std::string> got = checkedLogo(c.file, "logo.ans", problems);
    ASSERT_EQ(problems.size(), 0u) << problems[0].line << ": " << problems[0].message;
    ASSERT_EQ(got.size(), 18u);
    EXPECT_TRUE(got.back().ends_with("\x1b[0m"));
    EXPECT_TRUE(typed(got).cells == title.cells);
  }
}

TEST(LogoCheck, AFaultIsToldOnceALineInLineOrder) {
  std::string printed = printedLogo();
  auto replacedLine = [&](std::string t, int line, const std::string& text) {
    std::size_t at = 0;
    for (int i = 1; i < line; ++i) at = t.find("\r\n", at) + 2;
    return t.replace(at, t.find("\r\n", at) - at, text);
  };
  struct Case {
    std::string file;
    std::vector<std::string> problems;
  };
  const std::string hint = "; the logo's art must stay in columns 4 to 39";
  const Case cases[] = {
      {replacedLine(printed, 9, "\x1b[3C" + std::string(76, '\xDB')),
       {"9:41: glyphs in columns 40 to 79" + hint}},
      {replacedLine(printed, 8, "XY\x1b[3C" + std::string(40, 'Z')),
       {"8:1: glyphs in columns 1, 2 and 40 to 45" + hint}},
      {replacedLine(printed, 9, "\x1b[39CZ"), {"9:6: a glyph in column 40" + hint}},
      {replacedLine(replacedLine(printed, 12, "\x1b[3C\x07\x07\x1b[5;5H"), 4, "\x1b[40CQ"),
       {"4:6: a glyph in column 41" + hint,
        "12:5: control byte 7; the logo's lines hold glyphs, colours and cursor-forward only "
        "(and 1 more on this line)",
        "12:7: ESC[...H moves the cursor elsewhere, clears or changes a mode; the logo's lines "
        "hold colours and cursor-forward (ESC[nC) only"}},
      {replacedLine(printed, 5, "\x1b[3C\x1b[38;5;200mX"),
       {"5:5: SGR 38 is not one of the 16 colours' (0, 1, 5, 22, 25, 30-37, 39, 40-47, 49)"}},
      {replacedLine(printed, 7,
                    "\x1b[3C\x1b"
                    "cX"),
       {"7:5: an escape sequence other than colour or cursor-forward"}},
      {replacedLine(printed, 6, "\x1b[3C\x1b[2J"),
       {"6:5: ESC[...J moves the cursor elsewhere, clears or changes a mode; the logo's lines "
        "hold colours and cursor-forward (ESC[nC) only"}},
      {printed.substr(0, printed.find("\r\n") + 2),
       {"2:1: the logo has 1 line; it needs 17 lines of art, or 18 whose first holds only "
        "colour and clear codes"}},
      // 18 lines whose first is art: one line too many for art alone.
      {replacedLine(printed, 1, "\x1b[3CX"),
       {"18:1: the logo has 18 lines; it needs 17 lines of art, or 18 whose first holds only "
        "colour and clear codes"}},
      {printed + "\x1b[0m\r\n",
       {"19:1: the logo has 19 lines; it needs 17 lines of art, or 18 whose first holds only "
        "colour and clear codes"}},
  };
  for (const Case& c : cases) EXPECT_EQ(problemTexts(c.file), c.problems);
}

// A file of UTF-8 that holds a character code page 437 lacks is read as
// code page 437's own bytes, and so refused.
TEST(LogoCheck, OnlyUtf8OfCodePage437IsReadAsUtf8) {
  std::string printed = printedLogo();
  ConfigProblems problems;
  checkedLogo(printed, "logo.ans", problems);
  ASSERT_TRUE(problems.empty());
  std::string euro = asUtf8(printed);
  euro.insert(euro.find("\r\n", euro.find("\r\n") + 2), "\xE2\x82\xAC");  // €, line 2
  std::vector<std::string> texts = problemTexts(euro);
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts[0].find("glyphs in columns"), std::string::npos) << texts[0];
}

}  // namespace
}  // namespace appgen
