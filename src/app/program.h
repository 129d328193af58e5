// The program's flow: the start sequence, the menu's key loop and what each
// entry runs.
#pragma once

#include <optional>

#include "console/runtime/console.h"

namespace appgen {

// Runs the program; it ends inside the closing screen or by a fatal stop.
[[noreturn]] void runProgram();

void initMenu();
void clampSelection();

// Acts on Enter: entries 1 to 5 run their form and give true, for the start
// sequence to run again; entry 6 shows the board list, which never returns.
bool dispatchSelection();

// The start sequence: title screen, menu set-up, menu drawn.
void runStartSequence();

// One pass of the key loop for the key pollKey gave, if any. True when a
// form was completed.
bool handleMenuKey(std::optional<Key> key);

}  // namespace appgen
