// The menu panel: six entries inside the title screen's frame.
#pragma once

#include <array>
#include <string_view>

namespace appgen {

inline constexpr int kMenuEntryCount = 6;

// 19 characters each, centred in the frame's inside.
extern const std::array<std::string_view, kMenuEntryCount> kMenuLabels;

// The current entry, 1 (Artist) to 6 (Quit).
using MenuSelection = int;
MenuSelection& menuSelection();

// Draws all six entries in their normal colours.
void drawMenuItems();

// Draws the selected entry in the highlight colours.
void highlightSelection();

}  // namespace appgen
