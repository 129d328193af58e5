// The program's signal handlers and what they leave for the terminal layer.
#pragma once

#include <termios.h>

#include <string>

namespace appgen {

// Keeps the terminal's modes for every restore, makes the wake-up pipe and
// sets every signal disposition of the program, here and nowhere else: each
// signal whose default would end the process asks for an orderly end (the
// program then ends by it); SIGWINCH and SIGCONT ask for a repaint; SIGCHLD
// wakes a wait for the interpreter; SIGTSTP gives the terminal back and
// stops; crash signals and std::terminate restore the terminal and die; the
// ignored ones are kIgnoredSignals (command.h), which the interpreter gets
// back at their defaults.
bool installSignalHandlers(const struct termios& savedModes, std::string& problem);

// Raw mode is on, so a crash or a stop has modes to undo; `outFd` is the
// terminal's output, whose file flags go back to `outFlags`.
// `undo` is what gives it back its output modes (kept, and written on a crash).
void noteRawMode(bool on, int inFd, int outFd, int outFlags, const std::string& undo);
bool rawModeOn();
const struct termios& savedModes();

// The shutdown signal that has arrived, or 0.
int shutdownSignal();

// Whether the window was resized, or the program continued, since last asked.
bool takeResized();
bool takeContinued();

// Readable when a signal has arrived; drainWakeFd empties it.
int wakeFd();
void drainWakeFd();

}  // namespace appgen
