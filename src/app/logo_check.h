// The logo of a group's configuration, checked against the frame the title
// screen gives it, by the program's own ANSI parser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/config_problem.h"

namespace appgen {

// The logo file's art as the title screen writes it: 18 lines (code page
// 437, without their line ends), the first the clear and black background,
// the last ending in the reset; or nothing, with every problem added to
// `problems` in line order.
//
// The file (read by logoArt: up to a SAUCE record, UTF-8 taken) is either
// 18 lines whose first holds only colour and clear codes, or 17 lines of
// art alone, for rows 2 to 18. A line of art holds glyphs, colours (SGR of
// the 16 colours) and cursor-forward, its glyphs in columns 4 to 39; each
// line has at most one problem of each kind.
std::vector<std::string> checkedLogo(std::string_view file, const std::string& name,
                                     ConfigProblems& problems);

}  // namespace appgen
