/*
 * Scripted keys are queued in a fake host, readField() consumes them, and the tests compare the
 * returned answer, the screen rows, the cursor and the host's beep count. The fixture resets the
 * console before each test, and edit() resets it again so that many key lists can run one after
 * another in a single test. Keys have to be queued before readField() is called, because it runs
 * until Enter or a break ends it. The comma and quote rules are also checked on parseAnswer()
 * alone, without a console.
 */
#include "console/runtime/field.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/runtime/console.h"
#include "console/runtime/errors.h"
#include "support/screen_text.h"
#include "support/scripted_host.h"

namespace appgen {
namespace {

using testing::rowText;
using testing::ScriptedHost;
using testing::trimmedRow;

constexpr Key kEnter = charKey(13);
constexpr Key ext(std::uint8_t s) {
  return extendedKey(s);
}

class FieldTest : public ::testing::Test {
 protected:
  ScriptedHost host;
  void SetUp() override { resetConsole(&host); }

  // Types `keys` into a field at row 5, column 1 with no prompt, then Enter.
  std::string edit(const std::vector<Key>& keys) {
    resetConsole(&host);
    // Assigning replaces the whole script, so keys left over from an earlier call cannot reach
    // this one.
    host.script.assign(keys.begin(), keys.end());
    host.press(kEnter);
    moveCursor(5, 1);
    return readField("");
  }
};

std::vector<Key> text(std::string_view s) {
  std::vector<Key> keys;
  // The cast keeps a byte above 127 from turning negative where char is signed.
  for (char c : s) keys.push_back(charKey(static_cast<std::uint8_t>(c)));
  return keys;
}

// The left side is taken by value, so a chain of + appends to a copy and leaves the operands as
// they were.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct EditCase {
  const char* name;
  std::vector<Key> keys;
  std::string answer;
};

TEST_F(FieldTest, EditingKeys) {
  const Key left = ext(scan::kLeft), ins = ext(scan::kIns);
  // After "abc" two Lefts put the cursor on b, so X gives "aXc" when overwriting and "aXbc" when
  // inserting. For the tab, a fills the first position and seven blanks follow, which puts b after
  // eight characters.
  const EditCase cases[] = {
      {"overwrite is the default", text("abc") + std::vector{left, left} + text("X"), "aXc"},
      {"insert mode", text("abc") + std::vector{left, left, ins} + text("X"), "aXbc"},
      {"insert mode toggles back", text("abc") + std::vector{left, left, ins, ins} + text("X"),
       "aXc"},
      {"home", text("abc") + std::vector{ext(scan::kHome)} + text("Z"), "Zbc"},
      {"end", text("abc") + std::vector{ext(scan::kHome), ext(scan::kEnd)} + text("d"), "abcd"},
      {"backspace", text("abc") + text("\b"), "ab"},
      {"backspace in the middle", text("abc") + std::vector{left} + text("\b"), "ac"},
      {"backspace at the start", text("\babc"), "abc"},
      {"del", text("abc") + std::vector{ext(scan::kHome), ext(scan::kDel)}, "bc"},
      {"ctrl-right",
       text("abc def") + std::vector{ext(scan::kHome), ext(scan::kCtrlRight)} + text("X"),
       "abc Xef"},
      {"ctrl-left", text("abc def") + std::vector{ext(scan::kCtrlLeft)} + text("X"), "abc Xef"},
      {"ctrl-left twice",
       text("abc def") + std::vector{ext(scan::kCtrlLeft), ext(scan::kCtrlLeft)} + text("X"),
       "Xbc def"},
      {"ctrl-end", text("abcdef") + std::vector{left, left, left, ext(scan::kCtrlEnd)}, "abc"},
      {"escape erases the line", text("abc\x1bx"), "x"},
      {"tab to the next multiple of 8", text("a\tb"), "a       b"},
      {"right stops at the end", text("ab") + std::vector{ext(scan::kRight)} + text("c"), "abc"},
      {"function keys do nothing",
       text("a") + std::vector{ext(scan::kF1), ext(scan::kF12)} + text("b"), "ab"},
      {"control bytes are ignored, Ctrl-J among them",
       text("a\x01\x02\n\x1a\x1c"
            "b"),
       "ab"},
      {"arrows that beep change nothing",
       text("a") + std::vector{ext(scan::kUp), ext(scan::kPgDn), ext(45)} + text("b"), "ab"},
  };
  for (const EditCase& c : cases) EXPECT_EQ(edit(c.keys), c.answer) << c.name;
}

// Found by fuzzing: a DEL byte (127) that reached the editor was typed into the
// answer, and from there into the file.
TEST_F(FieldTest, DelByteIsNotTypedIntoTheAnswer) {
  // The literal is split because b is a hex digit and would otherwise be read as part of the \x7f
  // escape.
  EXPECT_EQ(edit(text("a\x7f"
                      "b")),
            "ab");
  EXPECT_EQ(edit(text(std::string(5, '\x7f'))), "");
}

TEST_F(FieldTest, BeepsOnlyWhereExpected) {
  // Five different keys that have no use in a field give one beep each.
  edit(text("a") + std::vector{ext(scan::kUp), ext(scan::kDown), ext(scan::kPgUp), ext(scan::kPgDn),
                               ext(30) /* Alt-A */});
  EXPECT_EQ(host.beeps, 5);
  // The count is cleared by hand so that the next check sees only its own keys. Function keys are
  // ignored silently, and Left and Home have somewhere to go after "a".
  host.beeps = 0;
  edit(text("a") + std::vector{ext(scan::kF1), ext(scan::kLeft), ext(scan::kHome)});
  EXPECT_EQ(host.beeps, 0);
}

TEST_F(FieldTest, At255CharactersItBeepsAndStops) {
  // Of 260 characters 255 are stored, and the five refused ones share one beep.
  std::string answer = edit(text(std::string(260, 'x')));
  EXPECT_EQ(answer.size(), kMaxFieldLength);
  EXPECT_EQ(host.beeps, 1) << "characters refused in a row, typed ahead, beep once";
  // Insert mode at the limit also refuses.
  host.beeps = 0;
  answer = edit(text(std::string(255, 'x')) + std::vector{ext(scan::kHome), ext(scan::kIns)} +
                text("y"));
  EXPECT_EQ(answer, std::string(255, 'x'));
  EXPECT_EQ(host.beeps, 1);
  // Refused characters are passed over only up to the next other key.
  answer = edit(text(std::string(260, 'x') + "\b" + "zz"));
  // Backspace shortens the full line to 254, the first z brings it back to 255 and the second is
  // refused.
  EXPECT_EQ(answer, std::string(254, 'x') + "z");
}

TEST_F(FieldTest, PromptAndAnswerOnScreenAndWrapping) {
  host.type(std::string(60, 'a'));
  host.press(kEnter);
  moveCursor(6, 3);
  std::string answer = readField("Handle                  : ");
  // The prompt is 26 characters from column 3, so typing starts at column 29. That leaves 52 cells
  // on row 6, and the other 8 characters wrap to row 7.
  EXPECT_EQ(answer, std::string(60, 'a'));
  EXPECT_EQ(rowText(6, 3, 28), "Handle                  : ");
  EXPECT_EQ(rowText(6, 29, 80), std::string(52, 'a'));  // typed from column 29
  EXPECT_EQ(rowText(7, 1, 9), std::string(8, 'a') + " ");
  EXPECT_EQ(console().row, 8);  // Enter: column 1 of the row after the line
  EXPECT_EQ(console().col, 1);
  EXPECT_FALSE(console().cursorShown);
}

TEST_F(FieldTest, ShortenedLineIsErasedOnScreen) {
  host.type("abcdef\b\b\b");
  host.press(kEnter);
  moveCursor(5, 1);
  readField("");
  // The three erased characters must be blanked on the screen too, not just dropped from the
  // answer.
  EXPECT_EQ(trimmedRow(5), "abc");
}

TEST_F(FieldTest, RedoFromStartAfterAnUnquotedComma) {
  host.type("Duluth, MN\r\"Duluth, MN\"\r");
  moveCursor(11, 3);
  std::string answer = readField("City, State             : ");
  // The first line is rejected inside readField(), which asks again without returning. The quotes
  // let the comma through and are stripped from the answer, though they stay on the screen.
  EXPECT_EQ(answer, "Duluth, MN");
  EXPECT_EQ(trimmedRow(13), "Redo from start");  // two rows below the question
  EXPECT_EQ(trimmedRow(14), "City, State             : \"Duluth, MN\"");  // asked again at column 1
}

struct ParseCase {
  const char* line;
  // No value means the line is refused and must be asked again, which differs from an accepted
  // empty answer.
  std::optional<std::string> answer;
};

TEST(ParseAnswer, Rules) {
  // Blanks are trimmed outside quotes and kept inside them. A quote counts only as the first
  // character after leading blanks, so a"b" stays as typed, and only blanks may follow a closing
  // quote.
  const ParseCase cases[] = {
      {"", ""},
      {"     ", ""},
      {"  Zed  ", "Zed"},
      {"Zed Shaw", "Zed Shaw"},
      {"\"  quoted, kept  \"", "  quoted, kept  "},
      {"  \"quoted\"   ", "quoted"},
      {"\"open quote to the end  ", "open quote to the end  "},
      {"\"\"", ""},
      {"a,b", std::nullopt},
      {"a,", std::nullopt},
      {",", std::nullopt},
      {"\"a\"b", std::nullopt},
      {"\"a\",", std::nullopt},
      {"a\"b\"", "a\"b\""},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(parseAnswer(c.line), c.answer) << '[' << c.line << ']';
}

TEST_F(FieldTest, CtrlCBreaksBeforeAnythingIsStored) {
  // No Enter is queued, so the break has to end the read in the middle of the line.
  host.type("abc\x03");
  moveCursor(5, 1);
  try {
    readField("");
    FAIL() << "no break";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.code, ErrorCode::Break);
  }
  EXPECT_EQ(trimmedRow(6), "*Break*");
}

TEST_F(FieldTest, FieldOnRow24ScrollsWhenItWraps) {
  moveCursor(1, 1);
  print("first", false);
  host.type(std::string(90, 'w'));
  host.press(kEnter);
  moveCursor(24, 1);
  readField("");
  // Wrapping scrolled once; Enter on row 24 scrolled again.
  EXPECT_EQ(rowText(22), std::string(80, 'w'));
  EXPECT_EQ(trimmedRow(23), std::string(10, 'w'));
  EXPECT_EQ(trimmedRow(24), "");
  EXPECT_EQ(trimmedRow(1), "");  // "first" scrolled away
}

}  // namespace
}  // namespace appgen
