// The errors that end the program, and how the fatal stop reports them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace appgen {

enum class ErrorCode : int {
  IllegalFunctionCall = 5,
  OutOfMemory = 7,
  DeviceIoError = 57,
  DiskFull = 61,
  TooManyFiles = 67,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  PathFileAccessError = 75,
  PathNotFound = 76,
  Break = 130,  // Ctrl-C in field input; reported as "*Break*" only
};

// The places a failure can come from. Each has its own fixed report address.
enum class FailPlace : std::uint16_t {
  SetColour = 0x0112,
  MoveCursor = 0x0140,
  Terminal = 0x0188,
  CreateFile = 0x01C2,
  WriteFile = 0x0204,
  CloseFile = 0x0236,
  RunCommand = 0x0290,
  FieldInput = 0x02D4,
};

// Thrown by every failing console, file or command operation; caught once, at
// the program's entry, which makes the fatal stop.
struct ProgramError : std::runtime_error {
  ProgramError(ErrorCode code, FailPlace place);
  ErrorCode code;
  FailPlace place;
};

// How the program ends, thrown up to its entry past everything else: with an
// exit status (Quit gives 0), or by a signal, which the entry raises again
// once the terminal has been given back, so that the parent sees why.
struct ProgramEnd {
  int status = 0;
  int signal = 0;  // the shutdown signal, or 0
};

[[noreturn]] void raiseError(ErrorCode code, FailPlace place);

const char* errorMessage(ErrorCode code);

// The error a failed system call on a file or command stands for.
ErrorCode errorFromErrno(int err);

// The module fatal stops name: the group's initials, padded to 8. "KVR     "
// until set.
void setModuleName(std::string_view initials);
const std::string& moduleName();

// "Disk full in module KVR      at address 0A3F:01C2"
std::string fatalReportLine(ErrorCode code, FailPlace place);

}  // namespace appgen
