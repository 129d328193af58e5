// Every exit status of the program, by number, with what causes it: the one
// table that --help, the manual page and the README give.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace appgen {

struct ExitStatusRow {
  int status;
  std::string_view cause;
};

inline constexpr int kUsageStatus = 2;

// What the table says of signals, after it.
inline constexpr char kSignalNote[] =
    "A signal that would end the program ends it, once the terminal is back.";

// In order of their numbers.
std::span<const ExitStatusRow> exitStatuses();

// The table as --help prints it: a heading, then a line a status.
std::string exitStatusHelp();

}  // namespace appgen
