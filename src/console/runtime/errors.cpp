/*
 * Turns failures into one exception type and into the text of the fatal report. A system call's
 * errno is mapped to an ErrorCode, raiseError throws that code with its FailPlace, and
 * fatalReportLine joins message, module name and place into one line. The module name is state
 * shared by the whole process, so a report shows whatever was set last before it was built.
 */
#include "console/runtime/errors.h"

#include <cerrno>
#include <cstdio>

namespace appgen {

namespace {

// The code segment every report address is given in.
constexpr unsigned kSegment = 0x0A3F;

}  // namespace

ProgramError::ProgramError(ErrorCode c, FailPlace p)
    : std::runtime_error(errorMessage(c)), code(c), place(p) {}

void raiseError(ErrorCode code, FailPlace place) {
  throw ProgramError(code, place);
}

const char* errorMessage(ErrorCode code) {
  switch (code) {
    case ErrorCode::IllegalFunctionCall:
      return "Illegal function call";
    case ErrorCode::OutOfMemory:
      return "Out of memory";
    case ErrorCode::DeviceIoError:
      return "Device I/O error";
    case ErrorCode::DiskFull:
      return "Disk full";
    case ErrorCode::TooManyFiles:
      return "Too many files";
    case ErrorCode::PermissionDenied:
      return "Permission denied";
    case ErrorCode::DiskNotReady:
      return "Disk not ready";
    case ErrorCode::DiskMediaError:
      return "Disk-media error";
    case ErrorCode::PathFileAccessError:
      return "Path/File access error";
    case ErrorCode::PathNotFound:
      return "Path not found";
    case ErrorCode::Break:
      return "*Break*";
  }
  // Reached only by a value outside the enumerators, since the switch has no default.
  return "Device I/O error";
}

ErrorCode errorFromErrno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return ErrorCode::PermissionDenied;
    case EISDIR:
      return ErrorCode::PathFileAccessError;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ErrorCode::DiskFull;
    case EMFILE:
    case ENFILE:
      return ErrorCode::TooManyFiles;
    case ENOENT:
    case ENOTDIR:
      return ErrorCode::PathNotFound;
      // A medium that is missing or not ready (macOS lacks ENOMEDIUM).
#if defined(ENOMEDIUM)
    case ENOMEDIUM:
#endif
    case ENXIO:
      return ErrorCode::DiskNotReady;
    // A medium or file system that cannot be read right (plain EIO stays 57).
    case EBADMSG:
#if defined(EUCLEAN)
    case EUCLEAN:
#endif
#if defined(EMEDIUMTYPE)
    case EMEDIUMTYPE:
#endif
      return ErrorCode::DiskMediaError;
    // Plain EIO lands here, and so does 0 if errno was never set.
    default:
      return ErrorCode::DeviceIoError;
  }
}

namespace {

std::string& module() {
  // Built on first call, so it is ready even during static initialisation elsewhere.
  static std::string name = "KVR     ";
  return name;
}

}  // namespace

void setModuleName(std::string_view initials) {
  module() = std::string(initials);
  // Pads but never cuts: "AB" gains six blanks, a nine-character name stays whole.
  if (module().size() < 8) module().resize(8, ' ');
}

const std::string& moduleName() {
  return module();
}

std::string fatalReportLine(ErrorCode code, FailPlace place) {
  char address[16];
  // FailPlace is 16 bits wide, so four digits always hold it: 0x01C2 gives "0A3F:01C2", nine
  // characters and the terminator.
  std::snprintf(address, sizeof address, "%04X:%04X", kSegment, static_cast<unsigned>(place));
  return std::string(errorMessage(code)) + " in " + "module " + moduleName() + " at address " +
         address;
}

}  // namespace appgen
