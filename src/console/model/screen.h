// The 80x25 grid of character cells that every screen of the program is drawn
// into. The real terminal only ever shows a copy of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace appgen {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr std::size_t kCellCount = std::size_t{kRows} * kColumns;
inline constexpr int kScrollBottom = 24;  // rows 1-24 scroll; row 25 never does

// A PC text attribute: bits 0-3 foreground (0-15), bits 4-6 background (0-7),
// bit 7 blink.
using Attribute = std::uint8_t;

constexpr Attribute makeAttribute(int fg, int bg, bool blink = false) {
  return static_cast<Attribute>((fg & 0x0F) | ((bg & 0x07) << 4) | (blink ? 0x80 : 0));
}
constexpr int foregroundOf(Attribute a) {
  return a & 0x0F;
}
constexpr int backgroundOf(Attribute a) {
  return (a >> 4) & 0x07;
}
constexpr bool blinkOf(Attribute a) {
  return (a & 0x80) != 0;
}

// The PC numbers its eight colours blue-green-red, SGR red-green-blue: the
// same table turns either into the other.
inline constexpr int kPcToSgr[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int sgrColourOfPc(int pc) {
  return kPcToSgr[pc & 7];
}
constexpr int pcColourOfSgr(int sgr) {
  return kPcToSgr[sgr & 7];
}

struct Cell {
  std::uint8_t glyph = ' ';  // code page 437 byte
  Attribute attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Screen {
  std::array<Cell, kCellCount> cells{};

  // Rows and columns count from 1.
  Cell& at(int row, int col) {
    return cells[static_cast<std::size_t>((row - 1) * kColumns + col - 1)];
  }
  const Cell& at(int row, int col) const {
    return cells[static_cast<std::size_t>((row - 1) * kColumns + col - 1)];
  }
};

// Fills every cell with a blank in the given attribute.
void clearCells(Screen& screen, Attribute attr);

// Moves rows first+1..last up by one; row `last` becomes blank in `attr`.
void scrollRows(Screen& screen, int first, int last, Attribute attr);

// Blanks the cells of one row from column `from` to 80.
void eraseToEndOfRow(Screen& screen, int row, int from, Attribute attr);

}  // namespace appgen
