// The logo of a group's configuration, checked against the frame the title
// screen gives it, by the program's own ANSI parser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/config_problem.h"

namespace appgen {

// The logo file's 18 lines (code page 437, without their line ends), or
// nothing with every problem added to `problems`: not 18 lines; the first
// not ESC[40m ESC[2J ESC[40m; the last not ending in ESC[0m; in lines 2 to
// 18, anything but glyphs, colour (SGR of the 16 colours) and cursor-forward;
// a glyph outside columns 4 to 39.
std::vector<std::string> checkedLogo(std::string_view text, const std::string& file,
                                     ConfigProblems& problems);

}  // namespace appgen
