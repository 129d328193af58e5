// The text console every screen draws on: the 80x25 cell model with its own
// cursor and colours, and the keyboard behind it. The real terminal (or a test)
// is a ConsoleHost that shows the model and supplies keys.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/model/ansi_display.h"
#include "console/model/keys.h"
#include "console/model/screen.h"

namespace appgen {

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;
  // Shows the screen, then sleeps until at least one key is queued.
  virtual void waitForInput() = 0;
  // Queues the keys that have already arrived, without waiting.
  virtual void takePendingInput() = 0;
  // Sounds the bell (at the next frame).
  virtual void beep() = 0;
  // Throws away input that has arrived but not yet been queued.
  virtual void discardPendingInput() {}
  // Whether there is a person at a terminal who can answer a key wait.
  virtual bool interactive() const { return true; }
  // Acts on a shutdown signal that has arrived, if any; called during long
  // waits that are not key waits.
  virtual void checkInterrupts() {}
  // Shows the screen now.
  virtual void show() {}
  // Takes the terminal's modes back after another program may have changed
  // them, and repaints it all.
  virtual void retakeTerminal() {}
  // Sleeps until `fd` is readable or closed (true), or keys have come, a
  // signal has arrived (a child's end among them) or `timeoutMs` (-1: no
  // limit) has passed (false). Keys that came are queued; a shutdown signal
  // or a lost terminal ends the wait as everywhere else.
  virtual bool waitForInputOr(int fd, int timeoutMs);
};

struct Console {
  static constexpr std::size_t kMaxQueuedKeys = 4096;  // type-ahead beyond this waits unread

  Screen screen;
  int row = 1, col = 1;      // cursor; col 81 means it waits beyond the row's end
  Attribute attr = 0x07;     // colours for text, blanks and cleared or scrolled-in cells
  bool cursorShown = false;  // the cursor shows only while a field is typed
  std::deque<Key> keys;      // typed-ahead keys, oldest first
  AnsiDisplay display;       // interprets command output onto `screen`
  ConsoleHost* host = nullptr;
};

// The one console of the program.
Console& console();

// Puts the console back to its start state, with a new host.
void resetConsole(ConsoleHost* host);

void setColour(int fg, int bg, int border = -1);
void moveCursor(int row, int col);
void clearScreen();
void print(std::string_view text, bool lineEnd);
void tabTo(int col);

// "" with no key waiting; one character for a character key; character 0 and
// the scan code for any other key. Never waits.
std::string pollKey();

// Shows the screen on the terminal now, rather than at the next key wait.
void showScreen();

// Sleeps until a key waits, so that a loop around pollKey need not spin.
void waitForKeyPress();

// Waits for a character key, showing nothing; other keys are swallowed.
std::uint8_t waitKey();

// Field input: prints the prompt and edits one line of at most 255
// characters, as described in field.cpp.
std::string readField(std::string_view prompt);

// Removes every key typed ahead.
void discardTypeAhead();

// Takes the next key, waiting for one if none is queued.
Key nextKey();

// The console's line end: column 1 of the next row; rows 24 and 25 scroll
// rows 1-24 instead.
void lineEnd();

}  // namespace appgen
