// What a door says to a caller outside the program's screens: a line that
// says why the session ends, left there for a moment, so that the BBS's next
// screen does not cover it at once.
#pragma once

#include <string_view>

namespace appgen {

// Writes `line` to the caller on `out` (escaped for telnet when `telnet`),
// then waits `holdMs` or until a key comes on `in`. A line that cannot be
// sent within 500 ms (the caller stopped reading) is not waited for.
void sayAndHold(int in, int out, bool telnet, std::string_view line, int holdMs);

}  // namespace appgen
