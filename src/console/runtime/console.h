// The text console every screen draws on: the 80x25 cell model with its own
// cursor and colours, and the keyboard behind it. The real terminal (or a test)
// is a ConsoleHost that shows the model and supplies keys. This file owns the
// console's state: nothing outside the runtime writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/model/ansi_display.h"
#include "console/model/keys.h"
#include "console/model/screen.h"
#include "console/runtime/console_host.h"

namespace appgen {

struct Console {
  Screen screen;
  int row = 1, col = 1;      // cursor; col 81 means it waits beyond the row's end
  Attribute attr = 0x07;     // colours for text, blanks and cleared or scrolled-in cells
  bool cursorShown = false;  // the cursor shows only while a field is typed
  bool insertMode = false;   // the field is typed in insert mode, shown by the cursor's shape
  // Keys already taken from the host and not yet used, oldest first: the one
  // a key wait found, and those typed while a command ran.
  KeyQueue<kMaxQueuedKeys> typeAhead;
  AnsiDisplay display;  // interprets command output onto `screen`
  ConsoleHost* host = nullptr;
};

// The frame that shows the console as it is.
FrameSource consoleFrame();

// The one console of the program.
Console& console();

// Puts the console back to its start state, with a new host.
void resetConsole(ConsoleHost* host);

void setColour(int fg, int bg, int border = -1);
void moveCursor(int row, int col);
void clearScreen();
void print(std::string_view text, bool lineEnd);
// print with a line end.
inline void printLine(std::string_view text) {
  print(text, true);
}
void tabTo(int col);

// "" with no key waiting; one character for a character key; character 0 and
// the scan code for any other key. Never waits.
std::string pollKey();

// The key that pollKey's answer stands for; nothing for "".
std::optional<Key> polledKey(std::string_view polled);

// Shows the screen on the terminal now, rather than at the next key wait.
void showScreen();

// Lets `ms` pass in a wait that is not a key wait: a shutdown signal that
// comes meanwhile ends the program (as in a key wait), and keys typed are
// kept for later. It may end early.
void pauseFor(int ms);

// Sleeps until a key waits, so that a loop around pollKey need not spin.
void waitForKeyPress();

// Waits for a character key, showing nothing; other keys are swallowed.
std::uint8_t waitKey();

// Removes every key typed ahead.
void discardTypeAhead();

// Takes the next key, showing the screen and waiting for one if none is queued.
Key nextKey();

// The same, but nothing when `fd` (-1: none) becomes readable or closed
// before a key comes, or `timeoutMs` (-1: no limit) passes: for a screen
// that also watches something else.
std::optional<Key> nextKeyOr(int fd, int timeoutMs);

// Moves the keys that have arrived into the type-ahead, up to its bound.
void takeArrivedKeys();

// Throws away the character keys (printable ones, not controls) that have
// arrived and come next, up to the first other key: for a field that refuses
// them all alike, so that a paste into a full field costs nothing per key.
void skipArrivedCharacters();

// The console's line end: column 1 of the next row; rows 24 and 25 scroll
// rows 1-24 instead.
void lineEnd();

}  // namespace appgen
