/*
 * Keeps one constant table of exit statuses with their causes and gives it out in two forms, as
 * rows and as help text. Both forms read the same array, so a new row reaches both by itself.
 * Nothing sorts the rows, so their order is kept by hand.
 */
#include "app/exit_status.h"

#include <array>
#include <cstdio>

#include "console/runtime/errors.h"
#include "console/terminal/terminal.h"
#include "door/caller_limits.h"
#include "door/caller_session.h"

namespace appgen {

namespace {

// The error codes' own numbers go into the table, so renumbering ErrorCode changes the rows and
// can put them out of order.
constexpr int status(ErrorCode code) {
  return static_cast<int>(code);
}

// A status may have more than one row; each cause fits --help's 80 columns.
constexpr ExitStatusRow kStatusRows[] = {
    {0, "Quit; or a caller turned away for want of ANSI, or by a full inbox"},
    {TerminalRefusal::kStatus,
     "no terminal to draw on, a dumb one, or one that cannot show the screens"},
    {1, "a caller's drop file, inbox, private folder or BBS connection failed"},
    {kUsageStatus, "the command line or its --config file was wrong; or no inbox to review"},
    {CallerLimits::kTimeLimitStatus, "a caller's minutes ran out"},
    {CallerLimits::kIdleStatus, "a caller was idle too long"},
    {status(ErrorCode::IllegalFunctionCall), "Illegal function call"},
    {status(ErrorCode::OutOfMemory), "Out of memory"},
    {kNotOwnStatus, "refused: the inbox or the caller's folder is not the program's own"},
    {kBusyStatus, "refused: the caller's alias is in the door on another node"},
    {status(ErrorCode::DeviceIoError),
     "Device I/O error: the terminal went away, or the caller hung up"},
    {status(ErrorCode::DiskFull), "Disk full"},
    {status(ErrorCode::TooManyFiles), "Too many files"},
    {status(ErrorCode::PermissionDenied), "Permission denied"},
    {status(ErrorCode::DiskNotReady), "Disk not ready"},
    {status(ErrorCode::DiskMediaError), "Disk-media error"},
    {status(ErrorCode::PathFileAccessError), "Path/File access error"},
    {status(ErrorCode::PathNotFound), "Path not found"},
    {status(ErrorCode::Break), "Ctrl-C in a form (*Break*)"},
};

}  // namespace

std::span<const ExitStatusRow> exitStatuses() {
  return kStatusRows;
}

std::string exitStatusHelp() {
  std::string text = "Exit status:\n";
  for (const ExitStatusRow& row : kStatusRows) {
    char number[16];
    // Width 3 lines the causes up: status 2 gives four spaces, the digit and two spaces, 7
    // characters, which leaves 73 of the 80 columns for the cause.
    std::snprintf(number, sizeof number, "  %3d  ", row.status);
    text += number;
    text += row.cause;
    text += "\n";
  }
  return text + kSignalNote + "\n";
}

}  // namespace appgen
