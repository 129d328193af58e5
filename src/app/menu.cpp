#include "app/menu.h"

#include "console/runtime/console.h"

namespace appgen {

namespace {

constexpr int kFirstRow = 8;  // entry n is on row 7 + n
constexpr int kColumn = 45;

MenuSelection gSelection = 1;

void drawEntry(int entry) {
  moveCursor(kFirstRow - 1 + entry, kColumn);
  printLine(kMenuLabels[static_cast<std::size_t>(entry - 1)]);
}

}  // namespace

const std::array<std::string_view, kMenuEntryCount> kMenuLabels = {
    "      Artist       ", "      Writer       ", " Distribution Site ",
    "      Coder        ", "     Courier       ", "       Quit        ",
};

MenuSelection& menuSelection() {
  return gSelection;
}

void drawMenuItems() {
  for (int entry = 1; entry <= kMenuEntryCount; ++entry) {
    setColour(3, 0);
    drawEntry(entry);
  }
}

void highlightSelection() {
  setColour(11, 3);
  drawEntry(gSelection);
}

}  // namespace appgen
