#include "screens/frame.h"

#include <string>

#include "console/runtime/console.h"

namespace appgen {

namespace {

constexpr char kTopLeft = '\xDA';      // ┌
constexpr char kTopRight = '\xBF';     // ┐
constexpr char kBottomLeft = '\xC0';   // └
constexpr char kBottomRight = '\xD9';  // ┘
constexpr char kHorizontal = '\xC4';   // ─
constexpr char kVertical = '\xB3';     // │
constexpr char kDot = '\xF9';          // ∙

std::string edge(char left, char right) {
  return left + std::string(78, kHorizontal) + right;
}

}  // namespace

void drawFormFrame() {
  // The colours left by the menu highlight (11 on 3) make the whole screen cyan.
  clearScreen();
  moveCursor(1, 1);
  setColour(15, 3);
  // The corner lands in column 80, so this line end leads to row 2.
  printLine(edge(kTopLeft, kTopRight));
  for (int row = 2; row <= 21; ++row) {
    moveCursor(row, 1);
    setColour(15, 3);
    print(std::string(1, kVertical), false);
    tabTo(80);
    setColour(11, 3);
    printLine(std::string(1, kVertical));
  }
  printLine(edge(kBottomLeft, kBottomRight));
  setColour(0, 3);
  // One dot just inside each corner.
  constexpr int kDots[4][2] = {{2, 2}, {21, 2}, {2, 78}, {21, 78}};
  for (const auto& dot : kDots) {
    moveCursor(dot[0], dot[1]);
    printLine(std::string(1, kDot));
  }
  setColour(3, 0);
  moveCursor(1, 1);
}

std::string fitted(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

}  // namespace appgen
