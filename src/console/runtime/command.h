// Running one command line through the command interpreter. Its output goes
// to the display, which interprets ANSI sequences, onto the console's screen.
#pragma once

#include <csignal>
#include <string>
#include <string_view>

namespace appgen {

inline constexpr std::size_t kMaxCommandLine = 124;

// The signals the program ignores, so that a closed terminal or pipe shows
// as EPIPE and a write past the file size limit as EFBIG ("Disk full") rather
// than killing it. The terminal layer sets every disposition, these among
// them; the interpreter gets exactly these back at their defaults.
inline constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// Runs `line` through the interpreter named by COMSPEC (as "COMSPEC /C line"),
// or through the built-in one when COMSPEC is unset, and waits for it. The
// console then takes over the display's cursor. Meanwhile keys typed queue
// up as type-ahead, except Ctrl-C, which ends the interpreter and its group;
// the program then goes on as after any command.
void runCommand(std::string_view line);

// Whether the last runCommand ended its interpreter by Ctrl-C, before the
// interpreter had finished by itself.
bool lastCommandBrokenOff();

// The built-in interpreter: "type FILE" and "del FILE". What it prints is
// appended to `output`.
void runBuiltinCommand(std::string_view line, std::string& output);

}  // namespace appgen
