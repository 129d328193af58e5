// What the TOML library must never be given.
#pragma once

#include <string>
#include <string_view>

#include "app/config_problem.h"

namespace appgen {

// toml++ 3.3 (Debian 12's) reaches an "unreachable" branch, undefined
// behaviour, when it asks whether certain non-ASCII characters are blanks:
// outside strings and comments, and after a line-ending backslash in a
// multi-line string (its issues 190 and 295). TOML allows no such character
// outside strings and comments anyway, so such a text is refused, with its
// place, before the library sees it: false, with the problem added. So is
// a dotted key or table name of more than 8 levels, which the library reads
// by recursion to any depth (the group's file needs 2).
bool safeForTheTomlLibrary(std::string_view text, const std::string& path,
                           ConfigProblems& problems);

}  // namespace appgen
