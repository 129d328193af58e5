// Whether a window can show the screen, and what it shows when it cannot.
#pragma once

#include <string>

namespace appgen {

// The screen needs 80 columns and 24 rows: the 25th row may be lost, as on a
// terminal of 24 rows, and is then never drawn.
bool windowFits(int columns, int rows);

// What a window too small shows instead, until it is large enough again: its
// own size and the size needed, centred, on a cleared window. Plain text
// with cursor moves, in any dialect.
std::string tooSmallNotice(int columns, int rows);

}  // namespace appgen
