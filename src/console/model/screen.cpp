/*
 * Blanking and scrolling change only the grid in memory, and the cells they clear become spaces in
 * the caller's attribute.
 */
#include "console/model/screen.h"

#include <algorithm>

namespace appgen {

void clearCells(Screen& screen, Attribute attr) {
  screen.cells.fill(Cell{' ', attr});
}

void scrollRows(Screen& screen, int first, int last, Attribute attr) {
  auto begin = screen.cells.begin() + std::ptrdiff_t{first - 1} * kColumns;
  auto end = screen.cells.begin() + std::ptrdiff_t{last} * kColumns;
  // Copying forwards is sound as the target starts before the source; for rows 1-24, cells 80-1919
  // land on 0-1839. With first == last nothing is copied.
  std::copy(begin + kColumns, end, begin);
  std::fill(end - kColumns, end, Cell{' ', attr});
}

void eraseToEndOfRow(Screen& screen, int row, int from, Attribute attr) {
  // A `from` of 81 leaves the row untouched.
  for (int col = from; col <= kColumns; ++col) screen.at(row, col) = Cell{' ', attr};
}

}  // namespace appgen
