#include "screens/title.h"

namespace appgen {

const std::array<std::string_view, kLogoLineCount> kLogoLines = {
    "\x1b[40m\x1b[2J\x1b[40m", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "\x1b[0m",
};

}  // namespace appgen
