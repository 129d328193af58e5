// The distribution-site screen, which Quit shows: where to upload the
// finished application, and the table of the group's boards.
#pragma once

#include <string>

#include "screens/group.h"

namespace appgen {

// One 69-character row of the board table.
std::string siteRow(const Board& board);

// Shows the board list, waits for a key and ends the program.
[[noreturn]] void showSiteScreen();

}  // namespace appgen
