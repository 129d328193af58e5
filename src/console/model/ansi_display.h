// The display side of command output: applies the parser's events to the
// screen grid as the DOS console's ANSI driver did. It keeps its own cursor
// and attribute, apart from the console's.
#pragma once

#include <string_view>

#include "console/model/ansi_parser.h"
#include "console/model/screen.h"

namespace appgen {

struct AnsiDisplay : AnsiHandler {
  Screen* screen = nullptr;
  int row = 1, col = 1;            // cursor, always inside the screen
  Attribute attr = 0x07;           // attribute for text and erased cells
  int savedRow = 1, savedCol = 1;  // for ESC[s / ESC[u
  int bells = 0;                   // BEL bytes seen since the count was last taken
  bool stopped = false;            // a Ctrl-Z ended this output
  AnsiParser parser;

  void print(std::uint8_t byte) override;
  void execute(std::uint8_t byte) override;
  void csiDispatch(const CsiSequence& seq) override;

 private:
  void lineFeed();
  void selectGraphicRendition(const CsiSequence& seq);
};

// Starts a new piece of output at the given cursor place.
void beginDisplayOutput(AnsiDisplay& display, Screen& screen, int row, int col);

// Feeds output bytes to the display. Everything from a Ctrl-Z (26) on is
// ignored, up to the next beginDisplayOutput.
void feedDisplay(AnsiDisplay& display, std::string_view bytes);

}  // namespace appgen
