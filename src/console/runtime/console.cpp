#include "console/runtime/console.h"

#include <poll.h>

#include <algorithm>
#include <iterator>

#include "console/runtime/clock.h"
#include "console/runtime/errors.h"

namespace appgen {

namespace {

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

bool waitBriefly(int fd, int timeoutMs) {
  constexpr int kChildCheckMs = 5;
  struct pollfd ready {
    fd, POLLIN, 0
  };
  int wait = timeoutMs < 0 || timeoutMs > kChildCheckMs ? kChildCheckMs : timeoutMs;
  return poll(&ready, fd >= 0 ? 1 : 0, wait) > 0;
}

bool ConsoleHost::waitForInputOr(int fd, int timeoutMs) {
  return waitBriefly(fd, timeoutMs);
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
  gConsole.insertMode = false;
  gConsole.typeAhead.clear();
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

FrameSource consoleFrame() {
  return FrameSource{&gConsole.screen,     gConsole.row, gConsole.col,
                     gConsole.cursorShown, false,        gConsole.insertMode};
}

void discardTypeAhead() {
  if (gConsole.host) gConsole.host->discardTypeAhead();
  gConsole.typeAhead.clear();
}

void takeArrivedKeys() {
  Console& c = gConsole;
  while (c.host && !c.typeAhead.full()) {
    Key batch[256];
    std::size_t taken = c.host->takeKeys(batch, std::min(std::size(batch), c.typeAhead.room()));
    if (taken == 0) break;
    for (std::size_t i = 0; i < taken; ++i) c.typeAhead.push_back(batch[i]);
  }
}

void skipArrivedCharacters() {
  Console& c = gConsole;
  for (;;) {
    if (c.typeAhead.empty()) takeArrivedKeys();
    if (c.typeAhead.empty()) return;
    std::uint8_t code = c.typeAhead.front().code;
    if (code < 32 || code == 0x7F) return;
    c.typeAhead.pop_front();
  }
}

namespace {

// The next key that has already come, without waiting. Keys are taken from
// the host a batch at a time.
std::optional<Key> arrivedKey() {
  Console& c = gConsole;
  if (c.typeAhead.empty()) takeArrivedKeys();
  if (c.typeAhead.empty()) return std::nullopt;
  Key key = c.typeAhead.front();
  c.typeAhead.pop_front();
  return key;
}

}  // namespace

std::string pollKey() {
  std::optional<Key> key = arrivedKey();
  if (!key) return "";
  if (key->code != 0) return std::string(1, static_cast<char>(key->code));
  return std::string{'\0', static_cast<char>(key->scan)};
}

std::optional<Key> polledKey(std::string_view polled) {
  if (polled.empty()) return std::nullopt;
  if (polled[0] != '\0') return charKey(static_cast<std::uint8_t>(polled[0]));
  return extendedKey(polled.size() > 1 ? static_cast<std::uint8_t>(polled[1]) : 0);
}

void showScreen() {
  if (gConsole.host) gConsole.host->present(consoleFrame());
}

void pauseFor(int ms) {
  ConsoleHost* host = gConsole.host;
  if (host == nullptr) {
    waitBriefly(-1, ms);
    return;
  }
  host->checkInterrupts();
  host->waitForInputOr(-1, ms);
  host->checkInterrupts();
}

namespace {

// Shows the screen and sleeps until a key comes: for when none has arrived.
Key waitedKey() {
  Console& c = gConsole;
  if (c.host) {
    c.host->present(consoleFrame());
    if (std::optional<Key> key = c.host->readKey()) return *key;
  }
  raiseError(ErrorCode::DeviceIoError, FailPlace::Terminal);
}

}  // namespace

Key nextKey() {
  // Keys typed ahead are taken without a frame in between, so that a paste
  // costs one frame, not one per key.
  if (std::optional<Key> key = arrivedKey()) return *key;
  return waitedKey();
}

std::optional<Key> nextKeyOr(int fd, int timeoutMs) {
  if (std::optional<Key> key = arrivedKey()) return key;
  Console& c = gConsole;
  if (c.host == nullptr) raiseError(ErrorCode::DeviceIoError, FailPlace::Terminal);
  c.host->present(consoleFrame());
  std::int64_t end = timeoutMs < 0 ? -1 : monotonicMs() + timeoutMs;
  for (;;) {
    int left = -1;
    if (end >= 0) left = static_cast<int>(std::max<std::int64_t>(0, end - monotonicMs()));
    bool ready = c.host->waitForKeyOr(fd, left);
    if (std::optional<Key> key = arrivedKey()) return key;
    if (!c.host->interactive()) raiseError(ErrorCode::DeviceIoError, FailPlace::Terminal);
    if (ready || (end >= 0 && monotonicMs() >= end)) return std::nullopt;
  }
}

void waitForKeyPress() {
  // Keys may arrive at any moment: only with none taken is the one waited
  // for the oldest, to be queued.
  Console& c = gConsole;
  if (c.typeAhead.empty()) takeArrivedKeys();
  if (c.typeAhead.empty()) c.typeAhead.push_back(waitedKey());
}

std::uint8_t waitKey() {
  for (;;) {
    Key key = nextKey();
    if (key.code != 0) return key.code;
  }
}

}  // namespace appgen
