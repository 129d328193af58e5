// The raised box around an application form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace appgen {

// Clears the screen in the colours in force and draws the box over rows 1-22.
void drawFormFrame();

// `text` cut to `width`, or filled out to it with blanks: one field of a
// row drawn in the frame.
std::string fitted(std::string_view text, std::size_t width);

}  // namespace appgen
