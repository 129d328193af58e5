// Turns the console's screen model into the bytes that bring a terminal up to
// date. It remembers what the terminal shows and sends only what differs: one
// frame, built in a buffer, for one write().
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/model/screen.h"

namespace appgen {

// The CGA's sixteen colours as 0xRRGGBB, by PC colour number (0 black,
// 1 blue, ... 6 brown, 7 light grey, 8 dark grey, ... 15 white): the exact
// colours of true-colour output, and of the web page's terminal.
inline constexpr std::array<unsigned, 16> kCgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

enum class ColourMode {
  Sixteen,     // SGR 30-37 / 90-97 and 40-47
  TrueColour,  // the exact CGA palette as 38;2 and 48;2
};

// What a terminal's dialect allows the renderer to send, as a table rather
// than scattered tests.
struct TerminalProfile {
  const char* name;
  bool brightCodes;           // SGR 90-97 for bright foregrounds; otherwise bold with 30-37
  bool attributeOffs;         // SGR 22 and 25 turn bold and blink off; otherwise only SGR 0 does
  bool trueColour;            // 38;2 and 48;2 may be sent
  bool printLastCell;         // the bottom-right cell may be printed; otherwise it is filled by
                              // erasing, for clients that scroll there whatever autowrap says
  bool cursorShape;           // DECSCUSR: an underline cursor in overwrite mode, a block in insert
  bool eraseFillsBackground;  // EL (and ECH) fill with the current background colour
  bool eraseCharacters;       // ECH may blank a run of cells in one sequence
  bool lineFeedKeepsColumn;   // a bare LF goes straight down; otherwise it is never sent, as a
                              // BBS in between may make CR LF of it
};

// xterm, VTE, tmux, kitty, Windows Terminal and the like.
inline constexpr TerminalProfile kModernVt{.name = "modern VT",
                                           .brightCodes = true,
                                           .attributeOffs = true,
                                           .trueColour = true,
                                           .printLastCell = true,
                                           .cursorShape = true,
                                           .eraseFillsBackground = true,
                                           .eraseCharacters = true,
                                           .lineFeedKeepsColumn = true};
// The same without back-colour erase: GNU screen, as it is set up by default.
inline constexpr TerminalProfile kModernVtNoBce{.name = "modern VT without BCE",
                                                .brightCodes = true,
                                                .attributeOffs = true,
                                                .trueColour = true,
                                                .printLastCell = true,
                                                .cursorShape = true,
                                                .eraseFillsBackground = false,
                                                .eraseCharacters = false,
                                                .lineFeedKeepsColumn = true};
// ANSI.SYS and BBS clients: cursor moves, EL, ED, save and restore, SGR 0, 1,
// 5, 7, 30-37 and 40-47, and the cursor's visibility and autowrap modes. A
// BBS between the program and the client may turn LF into CR LF, and CR
// into CR NUL: the cursor goes down by CR LF, CUD or CUP.
inline constexpr TerminalProfile kAnsiBbs{.name = "ANSI-BBS",
                                          .brightCodes = false,
                                          .attributeOffs = false,
                                          .trueColour = false,
                                          .printLastCell = false,
                                          .cursorShape = false,
                                          .eraseFillsBackground = true,
                                          .eraseCharacters = false,
                                          .lineFeedKeepsColumn = false};

struct RenderOptions {
  ColourMode colour = ColourMode::Sixteen;
  bool utf8 = true;  // glyphs as UTF-8; otherwise the code page 437 bytes themselves
  const TerminalProfile* profile = &kModernVt;
};

struct Renderer {
  RenderOptions options;
  std::array<Cell, kCellCount> shown{};  // what the terminal shows now
  bool shownValid = false;               // false: clear the terminal and paint everything
  int rowsShown = kRows;                 // 24 on a 24-row terminal: row 25 is not shown
  int termRow = 0, termCol = 0;          // the terminal's cursor, 0 when not known
  int termAttr = -1;                     // the attribute the terminal draws in, -1 when not known
  bool termCursorVisible = false;
  int termCursorShape = 0;  // the DECSCUSR shape sent, 0 while the terminal's own
  // The cells of the last frame drawn, exactly; a row that equals its copy
  // there, and is not stale, is up to date on the terminal and is not
  // looked at cell by cell. Bit row - 1 of staleRows marks a row whose
  // terminal cells may differ from it.
  std::array<Cell, kCellCount> drawn{};
  std::uint32_t staleRows = ~std::uint32_t{0};
  void forgetRow(int row) { staleRows |= std::uint32_t{1} << (row - 1); }
};

// The state of the model a frame is made from.
struct FrameSource {
  const Screen* screen;
  int cursorRow, cursorCol;  // the console's cursor (column 81 shows at 80)
  bool cursorShown;
  bool bell;
  bool insertMode = false;  // the field input is in insert mode: a block cursor
};

// Appends the frame's bytes to `out`.
void renderFrame(Renderer& r, const FrameSource& frame, std::string& out);

// Appends the SGR sequence that switches from attribute `from` (-1: unknown)
// to `to`, in what `profile` allows.
void appendAttribute(std::string& out, int from, Attribute to, ColourMode mode,
                     const TerminalProfile& profile = kModernVt);

// Appends one cell's glyph as the terminal expects it.
void appendGlyph(std::string& out, std::uint8_t glyph, bool utf8);

// Whether two cells look the same: equal, or both blank on the same background.
inline bool looksSame(const Cell& a, const Cell& b) {
  if (a == b) return true;
  auto blank = [](std::uint8_t g) { return g == ' ' || g == 0 || g == 0xFF; };
  return blank(a.glyph) && blank(b.glyph) && backgroundOf(a.attr) == backgroundOf(b.attr);
}

}  // namespace appgen
