/*
 * Compares a window's size with the smallest one accepted, and builds the escape-sequence text
 * that reports both sizes. It only returns values; sending the notice is left to the caller.
 */
#include "console/terminal/terminal_fit.h"

#include "console/model/screen.h"

namespace appgen {

namespace {

constexpr int kRowsNeeded = kRows - 1;

}  // namespace

bool windowFits(int columns, int rows) {
  return columns >= kColumns && rows >= kRowsNeeded;
}

std::string tooSmallNotice(int columns, int rows) {
  std::string have =
      "This window is " + std::to_string(columns) + " x " + std::to_string(rows) + ".";
  std::string need = "Application Generator needs " + std::to_string(kColumns) + " x " +
                     std::to_string(kRowsNeeded) + ".";
  std::string notice = "\x1b[0m\x1b[H\x1b[2J";
  int top = rows / 2;
  for (const std::string* line : {&have, &need}) {
    // Columns count from 1, hence the + 1: 23 characters in a 60-column window start at column 19.
    int col = columns > static_cast<int>(line->size())
                  ? (columns - static_cast<int>(line->size())) / 2 + 1
                  : 1;
    notice += "\x1b[" + std::to_string(top++) + ";" + std::to_string(col) + "H" +
              line->substr(0, static_cast<std::size_t>(columns));
  }
  return notice;
}

}  // namespace appgen
