// The menu panel: six entries inside the title screen's frame.
#pragma once

#include <string_view>

namespace appgen {

// The entries of the group in force: its kinds, then Quit.
int menuEntryCount();

// Entry 1 to menuEntryCount(): 19 characters each, as drawn inside the frame.
std::string_view menuLabel(int entry);

// The current entry, 1 (the first kind) to menuEntryCount() (Quit).
using MenuSelection = int;
MenuSelection& menuSelection();

// Draws all six entries in their normal colours.
void drawMenuItems();

// Draws the selected entry in the highlight colours.
void highlightSelection();

}  // namespace appgen
