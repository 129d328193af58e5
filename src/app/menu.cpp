/*
 * Holds the menu's selected entry and draws the entries, taking their labels from the group in
 * force and adding Quit after them.
 */
#include "app/menu.h"

#include "applications/kinds.h"
#include "console/runtime/console.h"
#include "screens/group.h"

namespace appgen {

namespace {

constexpr int kFirstRow = 8;  // entry n is on row 7 + n
constexpr int kColumn = 45;

MenuSelection gSelection = 1;

void drawEntry(int entry) {
  moveCursor(kFirstRow - 1 + entry, kColumn);
  printLine(menuLabel(entry));
}

constexpr std::string_view kQuitLabel = "       Quit        ";

}  // namespace

int menuEntryCount() {
  return applicationKindCount() + 1;
}

std::string_view menuLabel(int entry) {
  // With five kinds, entry 1 reads kinds[0], entry 5 reads kinds[4], and entry 6 is past the
  // count, so it gives the Quit label.
  if (entry > applicationKindCount()) return kQuitLabel;
  return group().kinds[static_cast<std::size_t>(entry - 1)].menuLabel;
}

MenuSelection& menuSelection() {
  return gSelection;
}

void drawMenuItems() {
  for (int entry = 1; entry <= menuEntryCount(); ++entry) {
    setColour(3, 0);
    drawEntry(entry);
  }
}

void highlightSelection() {
  setColour(11, 3);
  drawEntry(gSelection);
}

}  // namespace appgen
