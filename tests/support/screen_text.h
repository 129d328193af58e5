// Ways to read the console's screen model as text, for the unit tests.
#pragma once

#include <string>

#include "console/runtime/console.h"

namespace appgen::testing {

// The glyphs of row `row`, columns `from` to `to`.
inline std::string rowText(int row, int from = 1, int to = kColumns) {
  std::string text;
  for (int col = from; col <= to; ++col)
    text += static_cast<char>(console().screen.at(row, col).glyph);
  return text;
}

// Row text with trailing blanks removed.
inline std::string trimmedRow(int row) {
  std::string text = rowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

inline Attribute attrAt(int row, int col) {
  return console().screen.at(row, col).attr;
}

// The whole screen as the PC's text memory held it: 4,000 bytes, glyph and
// attribute for each cell, row by row.
inline std::string screenBytes() {
  std::string bytes;
  for (const Cell& cell : console().screen.cells) {
    bytes += static_cast<char>(cell.glyph);
    bytes += static_cast<char>(cell.attr);
  }
  return bytes;
}

}  // namespace appgen::testing
