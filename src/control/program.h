// The program's flow: the start sequence, the menu's key loop and what each
// entry runs.
#pragma once

#include <string_view>

namespace appgen {

// Runs the program; it ends inside the closing screen or by a fatal stop.
[[noreturn]] void runProgram();

void initMenu();
void clampSelection();

// Acts on Enter. True when a form was completed and the start sequence must run again.
bool dispatchSelection();

// The start sequence: title screen, menu set-up, menu drawn.
void runStartSequence();

// One pass of the key loop for a key as pollKey gives it. True when a form
// was completed.
bool handleMenuKey(std::string_view key);

}  // namespace appgen
