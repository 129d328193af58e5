// The raised box around an application form.
#pragma once

namespace appgen {

// Clears the screen in the colours in force and draws the box over rows 1-22.
void drawFormFrame();

}  // namespace appgen
