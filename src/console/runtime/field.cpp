// readField: the line editor of the console's field input.
//
// The line is edited in place on the screen from the cursor after the prompt,
// wrapping at column 80 onto the next rows. Keys: Left, Right, Home, End,
// Ctrl-Left and Ctrl-Right (by word), Backspace, Del, Ctrl-End (erase to the
// end), Esc (erase the line), Tab (blanks to the next multiple of 8), Ins
// (insert mode on and off), Enter (take the line). Going past 255 characters,
// Up, Down, PgUp, PgDn and Alt keys beep; function keys do nothing; other
// control bytes are ignored, so no control byte can enter an answer.
#include "console/runtime/field.h"

#include <algorithm>

#include "console/runtime/console.h"
#include "console/runtime/errors.h"

namespace appgen {

namespace {

struct FieldEditor {
  Console& c;
  int start;              // linear cell index (row * 80 + col, from 0) of the first character
  std::string line;       // the text typed so far
  std::size_t pos = 0;    // cursor position within `line`
  std::size_t drawn = 0;  // how many cells the field has covered so far
  bool insert = false;    // insert mode, else overwrite
  std::size_t maxLength = kMaxFieldLength;
  bool plain = false;  // a plain line: Esc on an empty line and Ctrl-C give it up

  explicit FieldEditor(Console& console) : c(console) {
    if (c.col > kColumns) lineEnd();
    start = (c.row - 1) * kColumns + (c.col - 1);
  }

  // Makes sure cells 0..count (the last one for the cursor) lie on the screen,
  // scrolling rows 1-24 up as needed. False if the field cannot grow there.
  bool makeRoom(std::size_t count) {
    int bottom = start / kColumns + 1 > kScrollBottom ? kRows : kScrollBottom;
    while (start + static_cast<int>(count) >= bottom * kColumns) {
      if (bottom == kRows || start < kColumns) return false;
      scrollRows(c.screen, 1, kScrollBottom, c.attr);
      start -= kColumns;
    }
    return true;
  }

  Cell& cellAt(std::size_t i) { return c.screen.cells[static_cast<std::size_t>(start) + i]; }

  void placeCursor() {
    int linear = start + static_cast<int>(pos);
    c.row = linear / kColumns + 1;
    c.col = linear % kColumns + 1;
  }

  // Redraws the field from position `from` on, blanking cells it no longer covers.
  void redraw(std::size_t from) {
    std::size_t end = std::max(drawn, line.size());
    for (std::size_t i = from; i < end; ++i) {
      cellAt(i) =
          Cell{i < line.size() ? static_cast<std::uint8_t>(line[i]) : std::uint8_t{' '}, c.attr};
    }
    drawn = std::max(drawn, line.size());
    placeCursor();
  }

  void beep() {
    if (c.host) c.host->beep();
  }

  void type(std::uint8_t ch) {
    std::size_t from = pos;
    if (!insert && pos < line.size()) {
      line[pos] = static_cast<char>(ch);
    } else if (line.size() < maxLength && makeRoom(line.size() + 1)) {
      line.insert(pos, 1, static_cast<char>(ch));
    } else {
      // Nothing changes, so every character typed after this one is refused
      // too: one beep stands for them all.
      beep();
      skipArrivedCharacters();
      return;
    }
    ++pos;
    redraw(from);
  }

  void tab() {
    int column = (start + static_cast<int>(pos)) % kColumns;
    int blanks = 8 - column % 8;
    for (int i = 0; i < blanks; ++i) type(' ');
  }

  void moveTo(std::size_t newPos) {
    pos = newPos;
    placeCursor();
  }

  void erase(std::size_t from, std::size_t count) {
    line.erase(from, count);
    pos = from;
    redraw(from);
  }

  void wordLeft() {
    std::size_t p = pos;
    while (p > 0 && line[p - 1] == ' ') --p;
    while (p > 0 && line[p - 1] != ' ') --p;
    moveTo(p);
  }

  void wordRight() {
    std::size_t p = pos;
    while (p < line.size() && line[p] != ' ') ++p;
    while (p < line.size() && line[p] == ' ') ++p;
    moveTo(p);
  }

  void extended(std::uint8_t s) {
    switch (s) {
      case scan::kLeft:
        if (pos > 0) moveTo(pos - 1);
        return;
      case scan::kRight:
        if (pos < line.size()) moveTo(pos + 1);
        return;
      case scan::kHome:
        moveTo(0);
        return;
      case scan::kEnd:
        moveTo(line.size());
        return;
      case scan::kCtrlLeft:
        wordLeft();
        return;
      case scan::kCtrlRight:
        wordRight();
        return;
      case scan::kDel:
        if (pos < line.size()) erase(pos, 1);
        return;
      case scan::kCtrlEnd:
        erase(pos, line.size() - pos);
        return;
      case scan::kIns:
        insert = !insert;
        c.insertMode = insert;
        return;
      case scan::kUp:
      case scan::kDown:
      case scan::kPgUp:
      case scan::kPgDn:
        beep();
        return;
      default:
        if (isAltScan(s)) beep();
        return;  // function keys and the rest do nothing
    }
  }

  // Leaves the cursor at column 1 of the row after the line's end.
  void finish() {
    int last = start + static_cast<int>(std::max<std::size_t>(line.size(), 1)) - 1;
    c.row = last / kColumns + 1;
    c.col = kColumns + 1;
    lineEnd();
  }

  // Edits until Enter; returns the whole line (nothing for a plain line
  // given up).
  std::optional<std::string> run() {
    makeRoom(0);
    placeCursor();
    c.cursorShown = true;
    for (;;) {
      Key key = nextKey();
      if (key.code == 0) {
        extended(key.scan);
      } else if (key.code == code::kEnter) {
        break;
      } else if (plain && (key.code == code::kCtrlC || (key.code == code::kEsc && line.empty()))) {
        c.cursorShown = false;
        c.insertMode = false;
        finish();
        return std::nullopt;
      } else if (key.code == code::kCtrlC) {
        c.cursorShown = false;
        c.insertMode = false;
        finish();
        printLine("*Break*");
        raiseError(ErrorCode::Break, FailPlace::FieldInput);
      } else if (key.code == code::kBackspace) {
        if (pos > 0) erase(pos - 1, 1);
      } else if (key.code == code::kTab) {
        tab();
      } else if (key.code == code::kEsc) {
        erase(0, line.size());
      } else if (key.code >= 32 && key.code != 0x7F) {
        type(key.code);
      }
      // Any other control byte, DEL (127) among them, is ignored.
    }
    c.cursorShown = false;
    c.insertMode = false;
    finish();
    return line;
  }
};

bool isBlank(char ch) {
  return ch == ' ';
}

}  // namespace

std::optional<std::string> parseAnswer(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  line.remove_prefix(i);
  if (line.empty()) return std::string();
  if (line.front() == '"') {
    std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return std::string(line.substr(1));
    std::string_view rest = line.substr(close + 1);
    if (!std::all_of(rest.begin(), rest.end(), isBlank)) return std::nullopt;
    return std::string(line.substr(1, close - 1));
  }
  std::size_t comma = line.find(',');
  if (comma != std::string_view::npos) return std::nullopt;
  while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
  return std::string(line);
}

std::string readField(std::string_view prompt) {
  for (;;) {
    print(prompt, false);
    FieldEditor editor(console());
    std::string line = *editor.run();
    if (auto answer = parseAnswer(line)) return *answer;
    lineEnd();
    printLine("Redo from start");
  }
}

std::optional<std::string> readPlainLine(std::string_view prompt, std::size_t maxLength) {
  print(prompt, false);
  FieldEditor editor(console());
  editor.maxLength = std::min(maxLength, kMaxFieldLength);
  editor.plain = true;
  return editor.run();
}

}  // namespace appgen
