#include "console/runtime/console.h"

#include <poll.h>

#include "console/runtime/errors.h"

namespace appgen {

namespace {

constexpr int kScrollBottom = 24;  // row 25 never scrolls

Console gConsole;

// Puts one glyph at the cursor, wrapping first when the cursor waits beyond
// the row.
void putGlyph(std::uint8_t glyph) {
  Console& c = gConsole;
  if (c.col > kColumns) lineEnd();
  c.screen.at(c.row, c.col) = Cell{glyph, c.attr};
  ++c.col;
}

}  // namespace

// A host that cannot tell when a child ends looks again every few milliseconds.
bool ConsoleHost::waitForInputOr(int fd, int timeoutMs) {
  constexpr int kChildCheckMs = 5;
  struct pollfd ready {
    fd, POLLIN, 0
  };
  int wait = timeoutMs < 0 || timeoutMs > kChildCheckMs ? kChildCheckMs : timeoutMs;
  return poll(&ready, 1, wait) > 0;
}

Console& console() {
  return gConsole;
}

void resetConsole(ConsoleHost* host) {
  gConsole.screen = Screen{};
  gConsole.row = 1;
  gConsole.col = 1;
  gConsole.attr = 0x07;
  gConsole.cursorShown = false;
  gConsole.keys.clear();
  gConsole.display = AnsiDisplay{};
  gConsole.host = host;
}

void setColour(int fg, int bg, int border) {
  if (fg < 0 || fg > 31 || bg < 0 || bg > 15 || border < -1 || border > 15) {
    raiseError(ErrorCode::IllegalFunctionCall, FailPlace::SetColour);
  }
  // 16-31 blink; backgrounds 8-15 show as 0-7. The border has no terminal equivalent.
  gConsole.attr = makeAttribute(fg & 0x0F, bg & 0x07, fg >= 16);
}

void moveCursor(int row, int col) {
  if (row < 1 || row > kRows || col < 1 || col > kColumns) {
    raiseError(ErrorCode::IllegalFunctionCall, FailPlace::MoveCursor);
  }
  gConsole.row = row;
  gConsole.col = col;
}

void clearScreen() {
  clearCells(gConsole.screen, gConsole.attr);
  gConsole.row = 1;
  gConsole.col = 1;
}

void lineEnd() {
  Console& c = gConsole;
  c.col = 1;
  if (c.row >= kScrollBottom) {
    scrollRows(c.screen, 1, kScrollBottom, c.attr);
    c.row = kScrollBottom;
  } else {
    ++c.row;
  }
}

void print(std::string_view text, bool withLineEnd) {
  Console& c = gConsole;
  // Text that does not fit in the rest of the row starts on the next one.
  int room = kColumns + 1 - c.col;
  if (c.col != 1 && static_cast<int>(text.size()) > room) lineEnd();
  for (char ch : text) putGlyph(static_cast<std::uint8_t>(ch));
  if (withLineEnd) lineEnd();
}

void tabTo(int col) {
  const Console& c = gConsole;
  if (c.col > col) lineEnd();
  while (c.col < col) putGlyph(' ');
}

void discardTypeAhead() {
  if (gConsole.host) gConsole.host->discardPendingInput();
  gConsole.keys.clear();
}

std::string pollKey() {
  Console& c = gConsole;
  if (c.keys.empty() && c.host) c.host->takePendingInput();
  if (c.keys.empty()) return "";
  Key key = c.keys.front();
  c.keys.pop_front();
  if (key.code != 0) return std::string(1, static_cast<char>(key.code));
  return std::string{'\0', static_cast<char>(key.scan)};
}

void showScreen() {
  if (gConsole.host) gConsole.host->show();
}

void waitForKeyPress() {
  if (gConsole.host) gConsole.host->waitForInput();
}

Key nextKey() {
  Console& c = gConsole;
  if (c.host) c.host->waitForInput();
  if (c.keys.empty()) raiseError(ErrorCode::DeviceIoError, FailPlace::Terminal);
  Key key = c.keys.front();
  c.keys.pop_front();
  return key;
}

std::uint8_t waitKey() {
  for (;;) {
    Key key = nextKey();
    if (key.code != 0) return key.code;
  }
}

}  // namespace appgen
