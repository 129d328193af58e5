// Turns the console's screen model into the bytes that bring a terminal up to
// date. It remembers what the terminal shows and sends only what differs: one
// frame, built in a buffer, for one write().
#pragma once

#include <array>
#include <string>

#include "console/model/screen.h"

namespace appgen {

enum class ColourMode {
  Sixteen,     // SGR 30-37 / 90-97 and 40-47
  TrueColour,  // the exact CGA palette as 38;2 and 48;2
};

struct RenderOptions {
  ColourMode colour = ColourMode::Sixteen;
  bool utf8 = true;  // glyphs as UTF-8; otherwise the code page 437 bytes themselves
};

struct Renderer {
  RenderOptions options;
  std::array<Cell, kCellCount> shown{};  // what the terminal shows now
  bool shownValid = false;               // false: clear the terminal and paint everything
  int rowsShown = kRows;                 // 24 on a 24-row terminal: row 25 is not shown
  int termRow = 0, termCol = 0;          // the terminal's cursor, 0 when not known
  int termAttr = -1;                     // the attribute the terminal draws in, -1 when not known
  bool termCursorVisible = false;
};

// The state of the model a frame is made from.
struct FrameSource {
  const Screen* screen;
  int cursorRow, cursorCol;  // the console's cursor (column 81 shows at 80)
  bool cursorShown;
  bool bell;
};

// Appends the frame's bytes to `out`.
void renderFrame(Renderer& r, const FrameSource& frame, std::string& out);

// Appends the SGR sequence that switches from attribute `from` (-1: unknown) to `to`.
void appendAttribute(std::string& out, int from, Attribute to, ColourMode mode);

// Appends one cell's glyph as the terminal expects it.
void appendGlyph(std::string& out, std::uint8_t glyph, bool utf8);

// Whether two cells look the same: equal, or both blank on the same background.
bool looksSame(const Cell& a, const Cell& b);

}  // namespace appgen
